#!/usr/bin/env python3
"""Writes a program's manual page from its own --help text, so the two cannot drift.

    manpage.py --name hv-card --summary "..." --version 0.1.0 --date 2024-05-01 \
               --see-also hv-card-editor,hv-devserver --out hv-card.1 -- PROGRAM

The help text is read as plain blocks: a "usage:" line (the synopsis), paragraphs, and
lists under a "Title:" line whose items are indented, their text starting after a gap
of two or more spaces (or on the next, deeper indented lines). A "commands:" list makes
every command's own "PROGRAM COMMAND --help" a subsection of COMMANDS.
"""

import argparse
import os
import re
import subprocess
import sys

USAGE = re.compile(r"^usage:\s*(\S+)\s*(.*)$", re.IGNORECASE)
HEADER = re.compile(r"^(\S[^:]{0,40}):\s*$")
ITEM = re.compile(r"^( {1,8})(\S.*?)(?: {2,}(\S.*))?$")


def run_help(program, args):
    # A fixed, plain environment: the text must not depend on who builds.
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
           "QT_QPA_PLATFORM": "offscreen", "HOME": os.environ.get("HOME", "/")}
    done = subprocess.run([program, *args, "--help"], capture_output=True, env=env,
                          timeout=60, check=False)
    if done.returncode != 0:
        sys.exit(f"manpage.py: {program} {' '.join(args)} --help exited with "
                 f"{done.returncode}: {done.stderr.decode(errors='replace')}")
    return done.stdout.decode("utf-8")


def parse(text):
    """[(kind, value)]: ("usage", (prog, rest)), ("para", text), ("list", (title, items))."""
    blocks = []
    lines = text.splitlines()
    i = 0
    while i < len(lines):
        line = lines[i].rstrip()
        if not line:
            i += 1
            continue
        usage = USAGE.match(line)
        if usage:
            rest = usage.group(2)
            i += 1
            # A long synopsis goes on under itself, indented past any list item.
            while i < len(lines) and re.match(r"^ {9,}\S", lines[i]):
                rest = f"{rest} {lines[i].strip()}"
                i += 1
            blocks.append(("usage", (usage.group(1), rest)))
            continue
        header = HEADER.match(line)
        if header:
            raw = []
            i += 1
            while i < len(lines) and lines[i].startswith(" "):
                raw.append(lines[i].rstrip())
                i += 1
            blocks.append(("list", (header.group(1), list_items(raw))))
            continue
        if line.startswith(" "):
            # Options listed straight under the text, without a title of their own.
            raw = []
            while i < len(lines) and lines[i].startswith(" "):
                raw.append(lines[i].rstrip())
                i += 1
            blocks.append(("list", (None, list_items(raw))))
            continue
        para = []
        while (i < len(lines) and lines[i].strip() and not lines[i].startswith(" ")
               and not HEADER.match(lines[i]) and not USAGE.match(lines[i])):
            para.append(lines[i].strip())
            i += 1
        blocks.append(("para", " ".join(para)))
    return blocks


def list_items(raw):
    """[(tag, text)] of an indented list."""
    matches = [ITEM.match(line) for line in raw]
    # The column where the items' texts start; a tag as long as the gap before it is
    # followed by a single space, so that one is split at the column too.
    starts = [m.start(3) for m in matches if m and m.group(3)]
    column = max(set(starts), key=starts.count) if starts else None
    items = []
    n = 0
    while n < len(raw):
        m = matches[n]
        tag_text, desc = m.group(2), m.group(3) or ""
        continued = (n + 1 < len(raw) and raw[n + 1].strip()
                     and len(raw[n + 1]) - len(raw[n + 1].lstrip()) > len(m.group(1)))
        if (not desc and not continued and column and len(raw[n]) > column and raw[n][column - 1] == " "
                and raw[n][column] != " " and column > m.end(1)):
            tag_text, desc = raw[n][:column].strip(), raw[n][column:].strip()
        indent = len(m.group(1))
        n += 1
        # Deeper indented lines continue the item's text.
        while n < len(raw) and raw[n].strip() and len(raw[n]) - len(raw[n].lstrip()) > indent:
            desc = (desc + " " + raw[n].strip()).strip()
            n += 1
        items.append((tag_text, desc))
    return items


def text(s):
    """Running text: roff escapes, and option dashes as real minus signs."""
    s = s.replace("\\", "\\e")
    s = re.sub(r"(?<![\w.])-", r"\\-", s)
    return s


def line_safe(s):
    return "\\&" + s if s[:1] in (".", "'") else s


def tag(s, first_word_bold=False):
    """An item's tag: options (and a command's name) bold, placeholders italic."""
    s = text(s)
    s = re.sub(r"(?<![\w\\])([A-Z][A-Z_]*)(?!\w)", r"\\fI\1\\fR", s)
    s = re.sub(r"((?:\\-){1,2}[a-z][a-z0-9-]*)", r"\\fB\1\\fR", s)
    if first_word_bold:
        s = re.sub(r"^(\S+)", r"\\fB\1\\fR", s)
    return s


def synopsis(name, rest):
    return [".B " + name, tag(rest)] if rest else [".B " + name]


def render_blocks(blocks, name, out, section_of):
    """Writes paragraphs and lists; returns nothing. section_of maps a list title to the
    .SH it opens (None: keep the current section, as .SS)."""
    for kind, value in blocks:
        if kind == "usage":
            continue
        if kind == "para":
            out += [".PP", line_safe(text(value))]
        else:
            title, items = value
            if title:
                out.append(section_of(title))
            for item_tag, desc in items:
                out += [".TP", tag(item_tag, (title or "").lower() == "commands")]
                if desc:
                    out.append(line_safe(text(desc)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--name", required=True)
    ap.add_argument("--summary", required=True)
    ap.add_argument("--version", required=True)
    ap.add_argument("--date", required=True)
    ap.add_argument("--section", default="1")
    ap.add_argument("--see-also", default="")
    ap.add_argument("--out", required=True)
    ap.add_argument("program")
    args = ap.parse_args()

    blocks = parse(run_help(args.program, []))
    out = [
        f'.TH {args.name.upper()} {args.section} "{args.date}" '
        f'"{args.name} {args.version}" "User Commands"',
        ".SH NAME",
        f"{args.name} \\- {text(args.summary)}",
        ".SH SYNOPSIS",
    ]
    usages = [v for k, v in blocks if k == "usage"]
    for _, rest in usages or [(args.name, "")]:
        out += synopsis(args.name, rest)
    # The paragraphs before the first list describe the program.
    first_list = next((n for n, (k, v) in enumerate(blocks) if k == "list" and v[0]), len(blocks))
    if any(kind == "para" for kind, _ in blocks[:first_list]):
        out.append(".SH DESCRIPTION")
        render_blocks(blocks[:first_list], args.name, out, lambda t: "")
    render_blocks(blocks[first_list:], args.name, out, lambda t: ".SH " + t.upper())

    commands = next((items for k, v in blocks if k == "list"
                     for title, items in [v] if (title or "").lower() == "commands"), [])
    if commands:
        out.append(".SH COMMAND DETAILS")
        for item_tag, _ in commands:
            command = item_tag.split()[0]
            sub = parse(run_help(args.program, [command]))
            out.append(f".SS {command}")
            for _, rest in (v for k, v in sub if k == "usage"):
                out += [".PP", ".B " + args.name, tag(rest)]
            render_blocks(sub, args.name, out, lambda t: ".PP\n" + text(t) + ":")

    see_also = [s for s in args.see_also.split(",") if s]
    if see_also:
        out.append(".SH SEE ALSO")
        out.append(",\n".join(f".BR {s} ({args.section})" for s in see_also))

    # The usage line names the program by the path it was started with.
    page = "\n".join(out) + "\n"
    page = page.replace(text(args.program), args.name)
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(page)


if __name__ == "__main__":
    main()
