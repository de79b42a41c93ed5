#!/usr/bin/env bash
# hv-card.exe under Wine against the Linux hv-card, on every card the editor ships:
# "validate --warnings" (standard output, standard error, exit code) and "fmt -" byte for
# byte; "render --png" at the same size, with no pixel further off than 38 of 255 in a
# channel. (The layout is the same to the pixel; the edges of glyphs are smoothed a little
# differently by the offscreen platform's FreeType on Windows than through fontconfig,
# more than the render tests' 3 of 255.)
# Usage: hv_card_matches.sh RUNNER HV-CARD.EXE LINUX-HV-CARD ASSETS WORKDIR
set -uo pipefail
runner=$1 exe=$2 linux=$3 assets=$4 work=$5
if [ ! -x "$linux" ]; then
  echo "no Linux hv-card at $linux (build the ci preset first): skipped"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The same program run both ways: OUT.linux.* and OUT.windows.* (stdout, stderr, code).
both() {
  local out=$1
  shift
  "$linux" "$@" < "${input:-/dev/null}" > "$out.linux.out" 2> "$out.linux.err"
  echo $? > "$out.linux.code"
  "$runner" "$exe" "$@" < "${input:-/dev/null}" > "$out.windows.out" 2> "$out.windows.err"
  echo $? > "$out.windows.code"
}

cards=()
for card in "$assets"/json/*.json; do
  case $(basename "$card") in data.json | masterplate.json | *.data.json) continue ;; esac
  cards+=("$card")
done
[ ${#cards[@]} -gt 0 ] || { fail "no cards under $assets/json"; exit 1; }

for card in "${cards[@]}"; do
  name=$(basename "$card" .json)
  input=
  both "$work/$name.validate" validate --warnings "$card"
  input=$card
  both "$work/$name.fmt" fmt -
  for what in validate fmt; do
    for part in out err code; do
      cmp -s "$work/$name.$what.linux.$part" "$work/$name.$what.windows.$part" ||
        fail "$name: $what, standard ${part/code/exit code} differs"
    done
  done
done

# Pictures, each program's to a file of its own.
for card in "${cards[@]}"; do
  name=$(basename "$card" .json)
  "$linux" render --png "$work/$name.linux.png" "$card" 2> /dev/null
  "$runner" "$exe" render --png "$work/$name.windows.png" "$card" 2> /dev/null
  if [ ! -s "$work/$name.linux.png" ] || [ ! -s "$work/$name.windows.png" ]; then
    fail "$name: render gave no picture"
    continue
  fi
  size_l=$(identify -format '%wx%h' "$work/$name.linux.png")
  size_w=$(identify -format '%wx%h' "$work/$name.windows.png")
  if [ "$size_l" != "$size_w" ]; then
    fail "$name: picture size $size_w, Linux $size_l"
    continue
  fi
  off=$(compare -metric AE -fuzz 15% "$work/$name.linux.png" "$work/$name.windows.png" \
        "$work/$name.diff.png" 2>&1 | cut -d' ' -f1)
  [ "$off" = 0 ] || fail "$name: $off pixels differ beyond the tolerance (see $work/$name.diff.png)"
done

echo "${#cards[@]} cards compared, $failures differences"
[ $failures -eq 0 ]
