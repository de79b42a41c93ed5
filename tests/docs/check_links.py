#!/usr/bin/env python3
"""Every relative link of the README and docs/*.md names a file or folder that exists.

A moved file leaves links behind that no build notices; this check does.
Usage: check_links.py SOURCE_DIR
"""
import pathlib
import re
import sys

LINK = re.compile(r'\]\(([^)\s]+)\)')


def main() -> int:
    root = pathlib.Path(sys.argv[1]).resolve()
    pages = [root / 'README.md', *sorted((root / 'docs').glob('*.md')),
             *sorted((root / 'assets').glob('*.md'))]
    broken = []
    for page in pages:
        text = page.read_text(encoding='utf-8')
        # Code blocks hold examples, not links.
        text = re.sub(r'```.*?```', '', text, flags=re.S)
        for number, line in enumerate(text.splitlines(), 1):
            for target in LINK.findall(line):
                if re.match(r'^[a-z][a-z0-9+.-]*:', target) or target.startswith('#'):
                    continue
                path = target.split('#', 1)[0]
                if not path:
                    continue
                if not (page.parent / path).exists():
                    broken.append(f'{page.relative_to(root)}:{number}: {target}')
    for line in broken:
        print(line)
    return 1 if broken else 0


if __name__ == '__main__':
    sys.exit(main())
