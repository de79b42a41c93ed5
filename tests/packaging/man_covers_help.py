#!/usr/bin/env python3
"""Every option a program's --help prints (hv-card: also each command's) is in its
installed manual page.

    man_covers_help.py MAN1_DIR PROGRAM...
"""

import gzip
import os
import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])(--?[A-Za-z][\w-]*)")


def help_text(program, *args):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    return subprocess.run([program, *args, "--help"], capture_output=True, text=True,
                          env=env, timeout=60, check=True).stdout


def commands(text):
    """The first word of each line under "commands:"."""
    found, inside = [], False
    for line in text.splitlines():
        if line.strip().lower() == "commands:":
            inside = True
        elif inside and re.match(r"^  [a-z]", line):
            found.append(line.split()[0])
        elif not line.startswith(" "):
            inside = False
    return found


def page_text(path):
    """The page as a reader sees it: escapes resolved to the characters they print."""
    with gzip.open(path, "rt", encoding="utf-8") as f:
        roff = f.read()
    roff = re.sub(r"\\f[BIRP]", "", roff)
    return roff.replace("\\-", "-").replace("\\e", "\\").replace("\\&", "")


def main():
    man_dir, programs = sys.argv[1], sys.argv[2:]
    missing = []
    for program in programs:
        name = os.path.basename(program)
        page = page_text(os.path.join(man_dir, name + ".1.gz"))
        texts = [help_text(program)]
        texts += [help_text(program, command) for command in commands(texts[0])]
        options = sorted({o for t in texts for o in OPTION.findall(t)})
        if not options:
            missing.append(f"{name}: --help printed no option at all")
        for option in options:
            if not re.search(r"(?<![\w-])" + re.escape(option) + r"(?![\w-])", page):
                missing.append(f"{name}: {option} is in --help but not in the manual page")
        print(f"{name}: {len(options)} options, {len(texts) - 1} commands")
    for line in missing:
        print(line)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
