#!/usr/bin/env python3
"""The published card schema and "hv-card validate --warnings" agree on mutated cards.

usage: check_schema_agreement.py HV_CARD SOURCE_DIR [--seed N] [--count N]

Mutates the shipped cards and the card fixtures with a fixed seed (a value replaced, a
member dropped or misspelt, a kind changed, a block added or repeated, 1 written as 1.0,
...) and checks each mutated card both ways: the schema refuses it exactly when the reader
refuses it or warns about it. A disagreement is excused only when every line of the reader
is one that JSON Schema cannot express, and the schema's description must name that reason
(the one list of such reasons lives next to the schema generator).
Exits non-zero and prints each disagreement with its mutated card.
"""
import argparse
import copy
import glob
import json
import os
import random
import re
import subprocess
import sys
import tempfile

import jsonschema

# Values a mutation puts somewhere: every JSON type, numbers and texts the reader reads in
# several ways, kinds and picture addresses.
POOL = [False, True, None, 0, 1, -1, 3, 2 ** 63, 1.0, 0.5, 1.5, "", "x", "3", "1.5", " 7 ",
        "0x1F", "1e3", "timeline", "column", "http://example.com/a.png",
        "ftp://example.com/a.png", {}, [], [1], ["a"], {"a": 1}]

# Reader lines JSON Schema cannot express, each with the words of its reason in the schema.
EXCUSES = [
    (re.compile(r": error: \S*: expected (an integer|a decimal number), got -?\d+(\.0+)?$"),
     "JSON Schema cannot tell 1.0 from 1"),
    (re.compile(r": warning: \S*: id \".*\" is already used at "),
     "Ids must be unique across the card"),
    (re.compile(r": warning: \S*: form \".*\" has no radio group or input$"),
     "must be one that a radio group or input of the card has"),
]


def values(node, path=()):
    """Every (path, value) below node, node itself first."""
    yield path, node
    if isinstance(node, dict):
        for key, value in node.items():
            yield from values(value, path + (key,))
    elif isinstance(node, list):
        for i, value in enumerate(node):
            yield from values(value, path + (i,))


def at(document, path):
    for segment in path:
        document = document[segment]
    return document


def typo(rng, name):
    if len(name) > 2 and rng.random() < 0.5:
        i = rng.randrange(len(name) - 1)
        return name[:i] + name[i + 1] + name[i] + name[i + 2:]
    i = rng.randrange(len(name) + 1)
    return name[:i] + rng.choice("aeistx") + name[i:]


def mutate(rng, card, components, kinds):
    """Changes card in place; returns what was done."""
    places = list(values(card))
    objects = [(p, v) for p, v in places if isinstance(v, dict) and v]
    nodes = [(p, v) for p, v in places if isinstance(v, dict) and "type" in v and
             (not p or p[-2:-1] == ("children",))]
    lists = [(p, v) for p, v in places if isinstance(v, list) and v]
    numbers = [(p, v) for p, v in places[1:] if isinstance(v, (int, float)) and
               not isinstance(v, bool)]
    how = rng.choice(["value", "value", "value", "drop", "rename", "kind", "block", "repeat",
                      "number", "root"])
    if how == "number" and numbers:
        path, value = rng.choice(numbers)
        parent = at(card, path[:-1])
        parent[path[-1]] = float(value) if isinstance(value, int) else int(value)
        return f"{'.'.join(map(str, path))}: {value!r} -> {parent[path[-1]]!r}"
    if how == "drop" and objects:
        path, obj = rng.choice(objects)
        key = rng.choice(list(obj))
        del obj[key]
        return f"{'.'.join(map(str, path + (key,)))}: dropped"
    if how == "rename" and objects:
        path, obj = rng.choice(objects)
        key = rng.choice(list(obj))
        renamed = typo(rng, key)
        obj[renamed] = obj.pop(key)
        return f"{'.'.join(map(str, path + (key,)))}: renamed {renamed!r}"
    if how == "kind" and nodes:
        path, node = rng.choice(nodes)
        node["type"] = rng.choice(kinds + ["timeline", "Text", 7, False, {"a": 1}, None])
        return f"{'.'.join(map(str, path))}.type: {node['type']!r}"
    if how in ("block", "repeat"):
        columns = [v["children"] for _, v in nodes
                   if v.get("type") == "column" and isinstance(v.get("children"), list)]
        if columns:
            children = rng.choice(columns)
            block = (rng.choice(components) if how == "block" or not children
                     else rng.choice(children))
            children.insert(rng.randrange(len(children) + 1), copy.deepcopy(block))
            return f"{how}: {json.dumps(block, ensure_ascii=False)[:80]}"
    if how == "root":
        change = rng.choice(["type", "children", "drop children"])
        if change == "type":
            card["type"] = rng.choice(POOL)
        elif change == "children":
            card["children"] = rng.choice(POOL)
        else:
            card.pop("children", None)
        return f"root {change}: {card.get(change, '-')!r}"
    path, _ = rng.choice(places[1:])
    replacement = copy.deepcopy(rng.choice(POOL))
    at(card, path[:-1])[path[-1]] = replacement
    return f"{'.'.join(map(str, path))}: {json.dumps(replacement)}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("hv_card")
    parser.add_argument("source")
    parser.add_argument("--seed", type=int, default=2126)
    parser.add_argument("--count", type=int, default=400)
    args = parser.parse_args()
    source = args.source

    schema = json.loads(subprocess.run([args.hv_card, "schema"], check=True,
                                       capture_output=True, text=True).stdout)
    validator = jsonschema.Draft202012Validator(schema)
    failures = []
    for _, reason in EXCUSES:
        if reason not in schema["description"]:
            failures.append(f"the schema's description does not name the excuse {reason!r}")

    # Cards with placeholders are left out: what a placeholder gives is only known once the
    # card is filled, which the schema cannot know (one of its listed exceptions).
    def load(pattern):
        found = []
        for path in sorted(glob.glob(os.path.join(source, pattern))):
            if (os.path.basename(path) in ("data.json", "masterplate.json")
                    or path.endswith(".data.json")):
                continue
            with open(path, encoding="utf-8") as f:
                text = f.read()
            if "${" not in text:
                found.append((os.path.relpath(path, source), json.loads(text)))
        return found

    cards = load("assets/json/*.json") + load("tests/fixtures/cards/*.json")
    components = [c for _, c in load("assets/json/child/*.json")]
    kinds = [k["const"] for k in schema["$defs"]["Node"]["properties"]["type"]["anyOf"]
             if "const" in k]
    if not cards or not components:
        print("FAIL: no shipped cards or components found")
        return 1

    rng = random.Random(args.seed)
    mutated = []
    for i in range(args.count):
        name, original = rng.choice(cards)
        card = copy.deepcopy(original)
        done = [mutate(rng, card, components, kinds)]
        if rng.random() < 0.25:
            done.append(mutate(rng, card, components, kinds))
        mutated.append((f"{name} #{i}", "; ".join(done), card))

    with tempfile.TemporaryDirectory() as work:
        files = []
        for i, (_, _, card) in enumerate(mutated):
            path = os.path.join(work, f"{i}.json")
            with open(path, "w", encoding="utf-8") as f:
                json.dump(card, f, ensure_ascii=False)
            files.append(path)
        reader = subprocess.run([args.hv_card, "validate", "--warnings", *files],
                                capture_output=True, text=True)
        if reader.returncode not in (0, 1):
            failures.append(f"hv-card validate failed (exit {reader.returncode}): "
                            f"{reader.stderr[-2000:]}")
        said = {path: [] for path in files}
        for line in reader.stderr.splitlines():
            path = line.split(": ", 1)[0].split(":", 1)[0]
            if path in said:
                said[path].append(line[len(path):])
            else:
                failures.append(f"a line of hv-card names no card: {line}")

    refused = excused = 0
    for path, (name, done, card) in zip(files, mutated):
        lines = said[path]
        errors = sorted(validator.iter_errors(card), key=lambda e: list(e.absolute_path))
        schema_takes = not errors
        reader_takes = not lines
        refused += 0 if schema_takes else 1
        if schema_takes == reader_takes:
            continue
        if schema_takes and all(any(p.search(line) for p, _ in EXCUSES) for line in lines):
            excused += 1
            continue
        schema_says = (f"{errors[0].json_path}: {errors[0].message[:200]}" if errors
                       else "valid")
        failures.append(f"{name} ({done})\n    schema: {schema_says}\n    reader: "
                        f"{' | '.join(lines) if lines else 'no error, no warning'}\n    card: "
                        f"{json.dumps(card, ensure_ascii=False)}")

    # A run whose mutations the schema hardly ever refuses would prove nothing.
    if refused < len(mutated) // 4:
        failures.append(f"only {refused} of {len(mutated)} mutated cards are refused by the schema")
    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(mutated)} mutated cards (seed {args.seed}), {refused} refused by the schema, "
          f"{excused} excused, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
