#!/usr/bin/env bash
# The desktop entry and the AppStream metadata pass their validators.
#   desktop_files.sh DESKTOP_FILE METAINFO_FILE
set -uo pipefail
desktop=$1 metainfo=$2
status=0
if command -v desktop-file-validate > /dev/null; then
    # It prints hints and errors alike; any line is a finding.
    out=$(desktop-file-validate "$desktop" 2>&1)
    echo "desktop-file-validate ${desktop##*/}: ${out:-clean}"
    [ -z "$out" ] || status=1
else
    echo "desktop-file-validate is missing (Debian: desktop-file-utils; scripts/setup installs it)"
    status=77
fi
if command -v appstreamcli > /dev/null; then
    appstreamcli validate --no-net --explain "$metainfo" || status=1
else
    echo "appstreamcli is missing (Debian: appstream; scripts/setup installs it)"
    [ $status -ne 0 ] || status=77
fi
exit $status
