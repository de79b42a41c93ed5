#!/bin/sh
# Runs the editor monkey in a private X server: it acts for HV_MONKEY_SECONDS (60) with
# HV_MONKEY_SEED (a fixed one unless given), is killed hard, and must come back with its
# session on a restart.  Usage: monkey.sh EDITOR_MONKEY
set -eu
monkey=$1
seed=${HV_MONKEY_SEED:-20261215}
seconds=${HV_MONKEY_SECONDS:-60}

if [ -z "${HV_MONKEY_INNER:-}" ]; then
  echo "monkey: seed $seed (replay: HV_MONKEY_SEED=$seed ctest -R editor_monkey)"
  HV_MONKEY_INNER=1 exec xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" "$0" "$@"
fi

work=$(mktemp -d)
trap 'kill -9 "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/cwd"
export HV_CARD_EDITOR_HOME="$work/home" QT_QPA_PLATFORM=xcb HOME="$work/home"
cd "$work/cwd"

"$monkey" "$seed" "$seconds" >"$work/out" 2>"$work/err" &
pid=$!
waited=0
limit=$((seconds + 120))
while ! grep -q "monkey: done" "$work/out"; do
  if ! kill -0 "$pid" 2>/dev/null; then
    cat "$work/out" "$work/err"
    echo "monkey: the editor stopped before its time was up" >&2
    exit 1
  fi
  if [ "$waited" -ge "$limit" ]; then
    cat "$work/out" "$work/err"
    echo "monkey: no end after $limit s" >&2
    exit 1
  fi
  sleep 1
  waited=$((waited + 1))
done
# Killed while it is still acting: no chance to write anything on the way out.
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
cat "$work/out"
"$monkey" "$seed" --check
