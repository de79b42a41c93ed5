#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed programs there with
# a scrubbed environment and, where the machine allows a private mount namespace, with
# the source and build trees hidden, so nothing can be read from them.
#   installed_programs.sh BUILD_DIR SOURCE_DIR VERSION APP_ID
set -euo pipefail

if [ "${1:-}" = --inside ]; then
    inside=1
    shift
fi
build=$1 source=$2 version=$3 app_id=$4

# A selected option of a two-sided vote carries the shipped check-mark picture.
pk_card='{"type":"column","children":[{"type":"radio","param":{"max":1,"layout":1,"enable":1,"list":[{"pre":"","value":1,"type":2,"data":{"text":"A","select":3,"total":5}},{"pre":"","value":0,"type":2,"data":{"text":"B","select":2,"total":5}}]}}]}'

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# ---- Inside: runs in the scratch folder, with the trees hidden when possible.
if [ -n "${inside:-}" ]; then
    scratch=$5
    prefix=$scratch/prefix
    if [ "${6:-}" = hidden ] && [ -e "$source/CMakeLists.txt" ]; then
        fail "the source tree is still visible"
    fi
    cd "$scratch"
    mkdir -m 700 "$scratch/home"
    run() { env -i PATH=/usr/bin:/bin HOME="$scratch/home" QT_QPA_PLATFORM=offscreen "$@"; }
    # The same, replacing the shell it runs in: started with &, $! is then the program
    # itself, so killing it stops the program and not only a shell around it.
    run_exec() { exec env -i PATH=/usr/bin:/bin HOME="$scratch/home" QT_QPA_PLATFORM=offscreen "$@"; }
    assets=$prefix/share/hv-card-editor/assets

    [ "$(run "$prefix/bin/hv-card" --version)" = "hv-card $version" ] || fail "hv-card --version"
    [ "$(run "$prefix/bin/hv-card-editor" --version)" = "hv-card-editor $version" ] ||
        fail "hv-card-editor --version"
    [ "$(run "$prefix/bin/hv-devserver" --version)" = "hv-devserver $version" ] ||
        fail "hv-devserver --version"

    run "$prefix/bin/hv-card" validate "$assets/json/vote_start.json" ||
        fail "hv-card validate of the shipped initial card"
    run "$prefix/bin/hv-card" render --png "$scratch/vote_start.png" "$assets/json/vote_start.json" ||
        fail "hv-card render --png of the shipped initial card"
    cmp "$scratch/vote_start.png" "$scratch/vote_start.build.png" ||
        fail "the installed hv-card draws the initial card differently from the build tree's"
    printf '%s' "$pk_card" > "$scratch/pk.json"
    run "$prefix/bin/hv-card" render --png "$scratch/pk.png" "$scratch/pk.json" ||
        fail "hv-card render --png of a vote"
    cmp "$scratch/pk.png" "$scratch/pk.build.png" ||
        fail "the installed hv-card does not draw the shipped check mark"

    # The editor reads its initial card and palette from the installed resources: a
    # missing one is reported on standard error while the window comes up.
    run_exec HV_CARD_EDITOR_HOME="$scratch/home" DBUS_SESSION_BUS_ADDRESS=disabled: \
        XDG_RUNTIME_DIR="$scratch/home" "$prefix/bin/hv-card-editor" --startup-timing \
        > "$scratch/editor.out" 2> "$scratch/editor.err" &
    editor=$!
    for _ in $(seq 600); do
        grep -qs "first editor frame" "$scratch/editor.out" && break
        kill -0 $editor 2> /dev/null || break
        sleep 0.1
    done
    sleep 1 # the palette loads after the first frame
    kill $editor 2> /dev/null || true
    wait $editor || true
    grep -q "first editor frame" "$scratch/editor.out" ||
        fail "the installed editor did not start: $(cat "$scratch/editor.err")"
    if grep -E "cannot read|initial card|component palette" "$scratch/editor.err"; then
        fail "the installed editor did not find its resources"
    fi
    echo "installed programs work from $prefix"
    exit 0
fi

# ---- Outside: install, and draw the reference pictures with the build tree's hv-card.
scratch=$(mktemp -d /tmp/hv-installed.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" > "$scratch/install.log" ||
    { cat "$scratch/install.log"; fail "cmake --install"; }

expected=(
    bin/hv-card bin/hv-card-editor bin/hv-devserver
    share/hv-card-editor/assets/json/vote_start.json
    share/hv-card-editor/assets/json/child/title.json
    share/hv-card-editor/assets/svgs/check_in_blue.svg
    "share/applications/$app_id.desktop"
    "share/metainfo/$app_id.metainfo.xml"
    "share/icons/hicolor/scalable/apps/$app_id.svg"
    share/man/man1/hv-card.1.gz share/man/man1/hv-card-editor.1.gz share/man/man1/hv-devserver.1.gz
    share/bash-completion/completions/hv-card
    share/doc/hv-card-editor/copyright
)
for size in 16 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
for file in "${expected[@]}"; do
    [ -f "$prefix/$file" ] || fail "not installed: $file"
done
# Every shipped resource, whatever is added to assets/ later (the card schema, fonts).
while IFS= read -r file; do
    [ -f "$prefix/share/hv-card-editor/$file" ] || fail "not installed: $file"
done < <(cd "$source" && find assets -type f ! -name README.md)

env -i PATH=/usr/bin:/bin HOME="$scratch" QT_QPA_PLATFORM=offscreen \
    "$build/bin/hv-card" render --png "$scratch/vote_start.build.png" "$source/assets/json/vote_start.json"
printf '%s' "$pk_card" > "$scratch/pk_card.json"
env -i PATH=/usr/bin:/bin HOME="$scratch" QT_QPA_PLATFORM=offscreen \
    "$build/bin/hv-card" render --png "$scratch/pk.build.png" "$scratch/pk_card.json"
# The comparison must be able to fail: without the check-mark picture the vote differs.
mkdir -p "$scratch/no-assets"
env -i PATH=/usr/bin:/bin HOME="$scratch" QT_QPA_PLATFORM=offscreen \
    HV_CARD_EDITOR_ASSETS="$scratch/no-assets" \
    "$build/bin/hv-card" render --png "$scratch/pk.bare.png" "$scratch/pk_card.json"
if cmp -s "$scratch/pk.build.png" "$scratch/pk.bare.png"; then
    fail "a vote draws the same without its check-mark picture; the check proves nothing"
fi

# This script lives in the source tree: the hidden part runs from a copy.
cp "$0" "$scratch/installed_programs.sh"
self=$scratch/installed_programs.sh
hide="mount -t tmpfs none '$build' && mount -t tmpfs none '$source'"
if unshare --mount --propagation private true 2> /dev/null; then
    echo "running the installed programs with $source and $build hidden"
    unshare --mount --propagation private sh -c "$hide && exec bash '$self' --inside \
        '$build' '$source' '$version' '$app_id' '$scratch' hidden"
else
    echo "note: no private mount namespace here; running with a scrubbed environment only"
    bash "$self" --inside "$build" "$source" "$version" "$app_id" "$scratch"
fi
