#!/usr/bin/env bash
# Bash completion of hv-card: commands, options and the file names a card argument takes,
# asked of the completion function exactly as bash asks it after a Tab.
#   completion.sh COMPLETION_FILE HV_CARD
set -uo pipefail
completion=$1 program=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/cards"
touch "$dir/cards/a.json" "$dir/cards/b.json" "$dir/cards/notes.txt" "$dir/cards/photo.png"

# shellcheck source=/dev/null
source "$completion"
complete -p hv-card > /dev/null

failures=0
# expect "WORDS" "WORD THAT MUST BE OFFERED..." -- "WORD THAT MUST NOT..."
expect() {
    local line=$1
    shift
    read -r -a COMP_WORDS <<< "$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _hv_card "$program" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local offered=" ${COMPREPLY[*]} " want=yes word
    for word in "$@"; do
        if [ "$word" = -- ]; then
            want=no
        elif [[ $want == yes && $offered != *" $word "* ]] ||
            [[ $want == no && $offered == *" $word "* ]]; then
            echo "FAIL: '$line<Tab>' offered [${COMPREPLY[*]}]; wanted $want: $word"
            failures=$((failures + 1))
        fi
    done
}

expect "hv-card " validate fill parse render diff send upload --version
expect "hv-card fill --" --data --set --strict
expect "hv-card validate --w" --warnings -- --data
expect "hv-card fill --data $dir/cards/" "$dir/cards/a.json" -- "$dir/cards/notes.txt"
expect "hv-card render --set " -- "$dir/cards"
expect "hv-card re" render -- validate
expect "hv-card render --" --png --width --scale --layout --help
expect "hv-card parse --" --no-controller
expect "hv-card diff --" --json --png --width --scale --data --set -- --layout
expect "hv-card send --" --config --verbose -- --png
expect "hv-card validate $dir/cards/" "$dir/cards/a.json" "$dir/cards/b.json" -- "$dir/cards/notes.txt"
expect "hv-card render --png $dir/cards/" "$dir/cards/photo.png" -- "$dir/cards/a.json"
expect "hv-card upload $dir/cards/" "$dir/cards/photo.png" -- "$dir/cards/a.json"
expect "hv-card validate $dir/c" "$dir/cards"

[ $failures -eq 0 ] && echo "hv-card completion: all cases offered as expected"
exit $((failures > 0))
