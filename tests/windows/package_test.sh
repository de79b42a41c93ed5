#!/usr/bin/env bash
# The Windows packages under Wine, in a Wine prefix of their own (a fresh user):
#   - the installer, silently (/S), puts the programs, their DLLs, plugins, assets, Qt's
#     Chinese catalogue and the licences in %LOCALAPPDATA%\Programs\hv-card-editor, a
#     Start-menu entry and the uninstall entry under HKCU; the installed editor opens its
#     window through the windows platform plugin with nothing but its own folder's DLLs;
#     the uninstaller, silently, removes the programs, the entry and the key, and keeps the
#     user's settings in %APPDATA%\hv-card-editor;
#   - the portable zip, unpacked into a folder of any name, runs hv-card.exe from there.
# Usage: package_test.sh INSTALLER.exe PORTABLE.zip VERSION
set -uo pipefail
installer=$(realpath "$1") zip=$(realpath "$2") version=$3
for tool in wine wineserver Xvfb xwininfo xprop unzip iconv; do
  command -v "$tool" > /dev/null || { echo "$tool is not installed"; exit 1; }
done
work=$(mktemp -d)
fail() { echo "FAIL: $*"; exit 1; }
n=$((200 + RANDOM % 500))
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
display=:$n
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp > /dev/null 2>&1 &
xpid=$!
epid=
trap '[ -n "$epid" ] && kill "$epid" 2> /dev/null; wineserver -k 2> /dev/null; kill "$xpid" 2> /dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do xwininfo -root -display "$display" > /dev/null 2>&1 && break; sleep 0.2; done

# Plain Wine: no WINEPATH and no QT_* variables, so the programs find only what ships.
unset WINEPATH QT_PLUGIN_PATH QT_QPA_FONTDIR QT_QPA_PLATFORM
export WINEPREFIX="$work/wine" DISPLAY="$display" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wineserver -p
wineboot -i > /dev/null 2>&1
unixPath() { winepath -u "$(wine cmd /c echo "$1" 2> /dev/null | tr -d '\r')" 2> /dev/null; }
local_appdata=$(unixPath '%LOCALAPPDATA%')
appdata=$(unixPath '%APPDATA%')
[ -d "$local_appdata" ] && [ -d "$appdata" ] || fail "no user folders in the prefix"
inst="$local_appdata/Programs/hv-card-editor"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\hv-card-editor'
link="$appdata/Microsoft/Windows/Start Menu/Programs/消息卡片编辑器.lnk"

# The registry key as text (reg export writes UTF-16), or nothing when it is not there.
uninstallEntry() {
  rm -f "$work/key.reg"
  wine reg export "$key" 'Z:'"${work//\//\\}"'\key.reg' > /dev/null 2>&1 || return 0
  iconv -f UTF-16LE -t UTF-8 "$work/key.reg" | tr -d '\r'
}

echo "installing $(basename "$installer") with /S"
wine "$installer" /S > "$work/install.log" 2>&1 || fail "the installer ended with $?"
for file in hv-card-editor.exe hv-card.exe hv-devserver.exe uninstall.exe Qt6Core.dll Qt6Widgets.dll \
    qscintilla2_qt6.dll libqt6keychain.dll libssl-3-x64.dll libstdc++-6.dll libgcc_s_seh-1.dll \
    libwinpthread-1.dll platforms/qwindows.dll platforms/qoffscreen.dll imageformats/qjpeg.dll \
    iconengines/qsvgicon.dll styles/qwindowsvistastyle.dll tls/qschannelbackend.dll \
    assets/json/vote_start.json assets/fonts/NotoSansCJK-Regular.ttc assets/schema/card.schema.json \
    translations/qtbase_zh_CN.qm licenses/Qt.txt licenses/hv-card-editor.txt; do
  [ -f "$inst/$file" ] || fail "not installed: $file"
done
echo "installed in $inst"
[ -f "$link" ] || fail "no Start-menu entry 消息卡片编辑器"
entry=$(uninstallEntry)
for value in '"DisplayName"="消息卡片编辑器"' "\"DisplayVersion\"=\"$version\"" '"Publisher"="Hivora"' \
    '"EstimatedSize"=dword:' '"UninstallString"=' '"QuietUninstallString"='; do
  grep -qF "$value" <<< "$entry" || { echo "$entry"; fail "the uninstall entry lacks $value"; }
done
size=$((16#$(grep -o '"EstimatedSize"=dword:[0-9a-f]*' <<< "$entry" | cut -d: -f2)))
[ "$size" -gt 10000 ] || fail "EstimatedSize is $size KiB"
echo "uninstall entry: $(grep -c = <<< "$entry") values, $size KiB"

# The installed editor, with the user's own settings folder (%APPDATA%\hv-card-editor).
QT_QPA_PLATFORM=windows wine "$inst/hv-card-editor.exe" > "$work/editor.log" 2>&1 &
epid=$!
found=
for _ in $(seq 120); do
  for id in $(xwininfo -root -children -display "$display" 2> /dev/null | awk '/^ +0x/ {print $1}'); do
    if xprop -id "$id" -display "$display" _NET_WM_NAME 2> /dev/null | grep -q '消息卡片编辑器'; then
      found=$id
      break
    fi
  done
  [ -n "$found" ] && break
  kill -0 "$epid" 2> /dev/null || { cat "$work/editor.log"; fail "the installed editor ended early"; }
  sleep 0.5
done
[ -n "$found" ] || { cat "$work/editor.log"; fail "no window titled 消息卡片编辑器 from the installed editor"; }
echo "the installed editor shows its window $found"
kill "$epid" 2> /dev/null
wait "$epid" 2> /dev/null
epid=
settings="$appdata/hv-card-editor"
mkdir -p "$settings"
echo '{"kept":true}' > "$settings/kept-by-uninstall.json"

echo "uninstalling with /S"
wine "$inst/uninstall.exe" /S > "$work/uninstall.log" 2>&1 || fail "the uninstaller ended with $?"
# The uninstaller runs on from a copy of itself in %TEMP%: wait for it to finish.
for _ in $(seq 120); do
  [ -e "$inst" ] || break
  sleep 0.5
done
[ ! -e "$inst" ] || { find "$inst" | head; fail "the program folder is still there"; }
[ ! -e "$link" ] || fail "the Start-menu entry is still there"
[ -z "$(uninstallEntry)" ] || fail "the uninstall entry is still there"
[ -f "$settings/kept-by-uninstall.json" ] || fail "the uninstaller removed the user's settings"
echo "uninstalled; %APPDATA%\\hv-card-editor kept: $(ls "$settings" | tr '\n' ' ')"

# The portable zip, anywhere: a folder with a space and Chinese in its name.
portable="$work/便携 copy"
mkdir -p "$portable"
unzip -q "$zip" -d "$portable" || fail "the zip does not unpack"
exe=$(find "$portable" -name hv-card.exe | head -n 1)
[ -n "$exe" ] || fail "no hv-card.exe in the zip"
out=$(wine "$exe" --version 2> "$work/portable.err" | tr -d '\r')
grep -qF "$version" <<< "$out" || { cat "$work/portable.err"; fail "hv-card.exe --version from the zip said: $out"; }
echo "from the zip: $out"
card=$(dirname "$exe")/assets/json/vote_start.json
wine "$exe" validate "$card" > "$work/validate.out" 2>&1 || { cat "$work/validate.out"; fail "hv-card.exe validate from the zip"; }
echo "hv-card.exe validate from the zip: ok"
