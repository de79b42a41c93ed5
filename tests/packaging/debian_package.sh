#!/usr/bin/env bash
# Builds the Debian package from an existing build with CPack, checks what it declares,
# unpacks it into a scratch root and runs the unpacked hv-card there; lintian must
# report no error.
#   debian_package.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
scratch=$(mktemp -d /tmp/hv-deb.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" > "$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; fail "cpack"; }
deb=$(find "$scratch/out" -maxdepth 1 -name "hv-card-editor_${version}_*.deb")
[ -f "$deb" ] || fail "no package hv-card-editor_${version}_*.deb in $(ls "$scratch/out")"
echo "built ${deb##*/} ($(du -h "$deb" | cut -f1))"

# Depends computed from the linked libraries, the card font recommended.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libc6 libqt6core6 libqt6widgets6 libqt6svg6 libssl3; do
    [[ $depends == *"$library "* || $depends == *"$library," || $depends == *"$library" ]] ||
        fail "Depends lacks $library"
done
[[ $(dpkg-deb -f "$deb" Recommends) == *fonts-noto-cjk* ]] || fail "fonts-noto-cjk not recommended"
[[ $(dpkg-deb -f "$deb" Recommends) == *qt6-translations-l10n* ]] || fail "qt6-translations-l10n not recommended"

dpkg -x "$deb" "$scratch/root"
root=$scratch/root
out=$(env -i PATH=/usr/bin:/bin HOME="$scratch" "$root/usr/bin/hv-card" --version)
[ "$out" = "hv-card $version" ] || fail "unpacked hv-card --version printed '$out'"
env -i PATH=/usr/bin:/bin HOME="$scratch" QT_QPA_PLATFORM=offscreen "$root/usr/bin/hv-card" \
    validate "$root/usr/share/hv-card-editor/assets/json/vote_start.json" ||
    fail "unpacked hv-card does not validate the shipped initial card"
file "$root/usr/bin/hv-card" | grep -q ", stripped" || fail "programs are not stripped"

if command -v lintian > /dev/null; then
    status=0
    findings=$(lintian --fail-on error "$deb" 2>&1) || status=$?
    # Root is what CI runs as; lintian only warns about it.
    grep -v "running with root privileges" <<< "$findings" || true
    [ $status -eq 0 ] || fail "lintian reports errors"
    echo "lintian: no errors"
else
    echo "note: lintian is missing (scripts/setup installs it); the package was not linted"
fi
echo "hv-card-editor package: fine"
