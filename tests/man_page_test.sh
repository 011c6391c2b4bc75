#!/usr/bin/env bash
# The manual page renders without a single warning from groff, carries the
# project's version, and documents every option the program's help lists.
# Usage: man_page_test.sh PAGE PROGRAM VERSION
set -euo pipefail
page=$1 program=$2 version=$3

fail() {
    echo "man page test: $*" >&2
    exit 1
}

command -v groff >/dev/null || fail "needs groff (Debian: groff-base)"

warnings=$(LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8 "$page" 2>&1)
[ -z "$warnings" ] || fail "groff warns about $page:"$'\n'"$warnings"

grep -q "^\.TH SAFE 1 [0-9-]* \"safe $version\"" "$page" ||
    fail "the title line does not carry version $version"

options=$("$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
[ -n "$options" ] || fail "the help lists no option"
for option in $options; do
    grep -qF -- "${option//-/\\-}" "$page" || fail "$option is in the help but not in the man page"
done
