#!/usr/bin/env bash
# The editor's real window under Wine, drawn through the windows platform plugin in a
# private X server, with a profile of its own: the window "消息卡片编辑器" appears and
# draws the editor (a screenshot of it has the colours of the screen, not one plain fill).
# Usage: window_smoke.sh RUNNER HV-CARD-EDITOR.EXE [SCREENSHOT]
set -uo pipefail
runner=$1 exe=$2 shot=${3:-}
for tool in Xvfb xwininfo xprop import; do
  command -v "$tool" > /dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
work=$(mktemp -d)
n=$((200 + RANDOM % 500))
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
display=:$n
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp > /dev/null 2>&1 &
xpid=$!
epid=
trap '[ -n "$epid" ] && kill "$epid" 2> /dev/null; wineserver -k 2> /dev/null; kill "$xpid" 2> /dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do xwininfo -root -display "$display" > /dev/null 2>&1 && break; sleep 0.2; done

# A Wine prefix of its own, started on this display: the desktop process that a prefix
# starts first owns the windows of all its programs, and one started without a display
# can make none.
export WINEPREFIX="$work/wine" DISPLAY="$display"
mkdir -p "$WINEPREFIX"
wineserver -p
wineboot -i > /dev/null 2>&1
HV_CARD_EDITOR_HOME="$work/home" QT_QPA_PLATFORM=windows "$runner" "$exe" > "$work/out.log" 2>&1 &
epid=$!

# The window with the editor's title, by its UTF-8 name.
found=
for _ in $(seq 120); do
  for id in $(xwininfo -root -children -display "$display" 2> /dev/null |
              awk '/^ +0x/ {print $1}'); do
    if xprop -id "$id" -display "$display" _NET_WM_NAME 2> /dev/null | grep -q '消息卡片编辑器'; then
      found=$id
      break
    fi
  done
  [ -n "$found" ] && break
  kill -0 "$epid" 2> /dev/null || { echo "the editor ended early:"; cat "$work/out.log"; exit 1; }
  sleep 0.5
done
[ -n "$found" ] || { echo "no window titled 消息卡片编辑器 appeared"; cat "$work/out.log"; exit 1; }
geometry=$(xwininfo -id "$found" -display "$display" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
echo "window $found, $geometry"

# Drawn: the screen's many colours, again after a moment (the first frame comes late).
colours=0
for _ in $(seq 20); do
  sleep 1
  import -display "$display" -window root "$work/shot.png" 2> /dev/null
  colours=$(identify -format '%k' "$work/shot.png" 2> /dev/null || echo 0)
  [ "$colours" -gt 50 ] && break
done
[ -n "$shot" ] && cp "$work/shot.png" "$shot"
[ "$colours" -gt 50 ] || { echo "the window shows $colours colours: not drawn"; exit 1; }
echo "the editor is drawn ($colours colours)"
