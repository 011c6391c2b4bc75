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

# Every option of the help's list, short and long, must be in the page's
# OPTIONS section itself, where the source writes each hyphen as \-.
options=$(LANGUAGE= LC_ALL=en_US.UTF-8 "$program" --help | sed -n '/^Options:$/,/^$/p' | grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' |
    tr -d ' ,' | sort -u)
[ -n "$options" ] || fail "the help lists no option"
section=$(sed -n '/^\.SH OPTIONS/,/^\.SH [^O]/p' "$page")
for option in $options; do
    pattern="(^|[^-])${option//-/\\\\-}([^a-z-]|\$)"
    grep -qE -- "$pattern" <<<"$section" || fail "$option is in the help but not under OPTIONS in the man page"
done

# Every scenario an example plays is one the tree holds (named from the top
# of the tree) or one an example saves first.
saved=$(grep -oE 'save\\-scenario [^ ]+' "$page" | cut -d' ' -f2)
tree=$(dirname "$page")
for played in $(grep -oE 'play [^ ]+\.scenario' "$page" | cut -d' ' -f2); do
    grep -qxF -- "$played" <<<"$saved" && continue
    [ -f "$tree/$played" ] || fail "an example plays $played, which is neither in the tree nor saved by an example"
done
