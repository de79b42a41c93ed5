#!/usr/bin/env python3
"""The published card schema against the card reader.

usage: check_schema.py HV_CARD SOURCE_DIR

- the committed assets/schema/card.schema.json is what "hv-card schema" prints now;
- it is a valid draft 2020-12 schema;
- every shipped card and component (as a node) is valid under it;
- a card fixture is valid under it exactly when "hv-card validate --warnings" has nothing to
  say (fixtures keep some mistakes on purpose, such as a kind the reader does not know);
- every card of a table that the reader refuses for a type or value error is refused by
  "hv-card validate" and by the schema too.
Exits non-zero, naming each failure, when any check fails.
"""
import glob
import json
import os
import subprocess
import sys
import tempfile

import jsonschema

# Cards the reader refuses: a member of the wrong type, or a value it cannot read.
REFUSED = {
    "param not an object": {"type": "column", "children": [{"type": "text", "param": "a"}]},
    "id a number": {"type": "column", "children": [{"type": "text", "id": 7}]},
    "formId a number": {"type": "column", "children": [{"type": "input", "formId": 1}]},
    "children not a list": {"type": "column", "children": "x"},
    "child not an object": {"type": "column", "children": [1]},
    "root of another kind": {"type": "text"},
    "text not a string": {"type": "column", "children": [{"type": "title", "param": {"text": 5}}]},
    "line not a number": {"type": "column", "children": [
        {"type": "text", "param": {"line": "three"}}]},
    "line a fraction": {"type": "column", "children": [{"type": "text", "param": {"line": 3.5}}]},
    "strict line as text": {"type": "column", "children": [
        {"type": "ic_title", "param": {"line": "3"}}]},
    "colour as text": {"type": "column", "children": [
        {"type": "ic_bg_tt", "param": {"textColorHex": "0xFF"}}]},
    "layout as text": {"type": "column", "children": [
        {"type": "radio", "param": {"layout": "1"}}]},
    "radio list an object": {"type": "column", "children": [
        {"type": "radio", "param": {"list": {}}}]},
    "radio item not an object": {"type": "column", "children": [
        {"type": "radio", "param": {"list": [1]}}]},
    "radio item data a string": {"type": "column", "children": [
        {"type": "radio", "param": {"list": [{"type": 0, "data": "x"}]}}]},
    "radio item external a number": {"type": "column", "children": [
        {"type": "radio", "param": {"list": [{"data": {"text": "a"}, "external": 3}]}}]},
    "pk votes as words": {"type": "column", "children": [
        {"type": "radio", "param": {"list": [{"type": 2, "data": {"select": "many"}}]}}]},
    "ratio as an integer text": {"type": "column", "children": [
        {"type": "vo_text", "param": {"ratio": "1"}}]},
    "ratio as words": {"type": "column", "children": [
        {"type": "vo_text", "param": {"ratio": "half"}}]},
    "height with units": {"type": "column", "children": [
        {"type": "g_divider", "param": {"height": "8px"}}]},
    "height true": {"type": "column", "children": [{"type": "g_divider", "param": {"height": True}}]},
    "dropdown list a string": {"type": "column", "children": [
        {"type": "dropdown", "param": {"list": "a"}}]},
    "button event a string": {"type": "column", "children": [
        {"type": "button", "param": {"list": [{"text": "a", "event": "x"}]}}]},
    "event param a number": {"type": "column", "children": [
        {"type": "button", "param": {"list": [{"text": "a", "event": {"method": "m", "param": 3}}]}}]},
    "picture address a number": {"type": "column", "children": [
        {"type": "image", "param": {"image": 3}}]},
    "nested list cell not an object": {"type": "column", "children": [
        {"type": "mul_text", "param": {"list": [{"list": [1]}]}}]},
    "nested column child param": {"type": "column", "children": [
        {"type": "column", "children": [{"type": "input", "param": {"hint": 3}}]}]},
}


def main():
    hv_card, source = sys.argv[1], sys.argv[2]
    failures = []

    printed = subprocess.run([hv_card, "schema"], check=True, capture_output=True, text=True).stdout
    committed_path = os.path.join(source, "assets", "schema", "card.schema.json")
    with open(committed_path, encoding="utf-8") as f:
        committed = f.read()
    if committed != printed:
        failures.append("assets/schema/card.schema.json differs from \"hv-card schema\": "
                        "build the card_schema target and commit the file")
    schema = json.loads(printed)
    jsonschema.Draft202012Validator.check_schema(schema)
    card = jsonschema.Draft202012Validator(schema)
    node = jsonschema.Draft202012Validator(dict(schema, **{"$ref": "#/$defs/Node"}, anyOf=[{}]))

    def check(validator, path):
        with open(path, encoding="utf-8") as f:
            document = json.load(f)
        for error in validator.iter_errors(document):
            failures.append(f"{os.path.relpath(path, source)}: {error.json_path}: {error.message}")

    cards = [p for p in glob.glob(os.path.join(source, "assets", "json", "*.json"))
             if os.path.basename(p) not in ("data.json", "masterplate.json")
             and not p.endswith(".data.json")]
    fixtures = glob.glob(os.path.join(source, "tests", "fixtures", "cards", "*.json"))
    components = glob.glob(os.path.join(source, "assets", "json", "child", "*.json"))
    if not cards or not components:
        failures.append("no shipped cards or components found")
    for path in sorted(cards):
        check(card, path)
    for path in sorted(components):
        check(node, path)
    for path in sorted(fixtures):
        with open(path, encoding="utf-8") as f:
            valid = card.is_valid(json.load(f))
        said = subprocess.run([hv_card, "validate", "--warnings", path], capture_output=True,
                              text=True).stderr.strip()
        if valid == bool(said):
            failures.append(f"{os.path.relpath(path, source)}: the schema finds it "
                            f"{'valid' if valid else 'invalid'}, the reader says "
                            f"{said or 'nothing'}")

    with tempfile.TemporaryDirectory() as work:
        for name, document in REFUSED.items():
            path = os.path.join(work, "card.json")
            with open(path, "w", encoding="utf-8") as f:
                json.dump(document, f)
            reader = subprocess.run([hv_card, "validate", path], capture_output=True, text=True)
            if reader.returncode != 1:
                failures.append(f"{name}: the reader took it (exit {reader.returncode})")
            if card.is_valid(document):
                failures.append(f"{name}: the schema took it ({reader.stderr.strip()})")

    for failure in failures:
        print("FAIL:", failure)
    checked = len(cards) + len(components) + len(fixtures) + len(REFUSED)
    print(f"{checked - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
