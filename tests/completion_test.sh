#!/usr/bin/env bash
# The bash completion, as installed: bash-completion's own loader finds it
# where the package puts it; it offers every option the program's help lists,
# and file names (with spaces, and folders) after the options that take one,
# however the option is written; and a real interactive bash, through
# readline, completes a command line with it.
# Usage: completion_test.sh CMAKE BUILD_DIR PROGRAM
set -euo pipefail
cmake=$1 build=$2 program=$3
unset DESTDIR
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "completion test: $*" >&2
    exit 1
}

DESTDIR="$work/root" "$cmake" --install "$build" --prefix /usr >/dev/null
completion="$work/root/usr/share/bash-completion/completions/safe"
[ -f "$completion" ] || fail "nothing installed at /usr/share/bash-completion/completions/safe"

# Found by the loader of Debian's bash-completion, which looks in the
# completions folder under each of XDG_DATA_DIRS.
loader=/usr/share/bash-completion/bash_completion
if [ -f "$loader" ]; then
    found=$(XDG_DATA_DIRS="$work/root/usr/share" BASH_COMPLETION_USER_DIR="$work/none" bash --norc -c "
        . $loader
        __load_completion safe && complete -p safe")
    [[ $found == *"-F _safe"*" safe" ]] || fail "bash-completion's loader did not load it: '$found'"
elif [ "${SAFE_TEST_EVERYTHING:-0}" = 1 ]; then
    fail "needs bash-completion's loader, $loader (Debian: bash-completion)"
else
    echo "bash-completion is not installed: its loader is not tried"
fi

# The files a completion may offer.
mkdir -p "$work/here/b folder" "$work/here/scenarios"
touch "$work/here/a.scenario" "$work/here/with space.vcd" "$work/here/-dash"
cd "$work/here"

# What the completion offers for a command line already split into words as
# bash splits it (at "=", among others), the cursor at the end of the last.
offers() {
    bash --norc -c '
        . "$1"; shift
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        COMP_LINE="$*" COMP_POINT=${#COMP_LINE}
        _safe safe "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort' _ "$completion" "$@"
}

help_options=$(LANGUAGE= LC_ALL=en_US.UTF-8 "$program" --help | sed -n '/^Options:$/,/^$/p' | grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' |
    tr -d ' ,' | LC_ALL=C sort)
[ -n "$help_options" ] || fail "the help lists no option"
long_options=$(grep -- '^--' <<<"$help_options")
files=$(printf '%s\n' "-dash" "a.scenario" "b folder" "scenarios" "with space.vcd")

# Each case: the words after "safe", a bar between them; what is offered.
cases=(
    "|" "$help_options"
    "-" "$help_options"
    "--" "$long_options"
    "--v" $'--vcd\n--version'
    "--h" "--help"
    "--play|" "$files"
    "--play|w" "with space.vcd"
    "--play|=" "$files"
    "--play|=|a" "a.scenario"
    "--vcd|b" "b folder"
    "--vcd|-" "-dash"
    "--pl|s" "scenarios"
    "--vc|=|w" "with space.vcd"
    "--play|a.scenario|--v" $'--vcd\n--version'
    "--play|a.scenario|--vcd|w" "with space.vcd"
    "--version|a" ""
    "--lang|" $'en\nja'
    "--la|=|e" "en"
)
for ((i = 0; i < ${#cases[@]}; i += 2)); do
    IFS='|' read -r -a words <<<"${cases[i]}|"
    got=$(offers safe "${words[@]}")
    [ "$got" = "${cases[i + 1]}" ] ||
        fail "safe ${cases[i]//|/ }<TAB> offers:"$'\n'"$got"$'\n'"expected:"$'\n'"${cases[i + 1]}"
done

# A real bash on a terminal, where readline splits the line and quotes what
# it puts in: "safe" there is a function that shows its arguments.
typed=$'safe() { printf "<%s>" "$@"; echo; }\n'
typed+=$'. "'"$completion"$'"\n'
typed+=$'safe --play=wi\t --v\tc\t b\t\n'
typed+=$'exit\n'
screen=$(printf '%s' "$typed" | TERM=dumb script --quiet --return --command "bash --norc --noprofile -i" /dev/null 2>&1 | tr -d '\r')
[[ $screen == *"<--play=with space.vcd><--vcd><b folder/>"* ]] ||
    fail "an interactive bash completed to:"$'\n'"$screen"
echo "completes options and file names"
