#!/usr/bin/env bash
# The licence is the MIT licence, in LICENSE, and every place that names it
# names the same holder and year: the program's --version, the manual page,
# the README and the Debian copyright file, whose text is LICENSE's own.
# Usage: licence_test.sh SOURCE_DIR PROGRAM DEBIAN_COPYRIGHT
set -euo pipefail
source=$1 program=$2 copyright=$3

fail() {
    echo "licence test: $*" >&2
    exit 1
}

licence="$source/LICENSE"
[ "$(head -n 1 "$licence")" = "MIT License" ] || fail "LICENSE does not start with 'MIT License'"
line=$(grep -m 1 '^Copyright (c) ' "$licence") || fail "LICENSE has no copyright line"
held=${line#Copyright (c) }
[[ $held =~ ^[0-9]{4}\ The\ safe\'s\ authors$ ]] || fail "LICENSE's copyright is '$held'"
grep -q '^Permission is hereby granted, free of charge, to any person obtaining a copy$' "$licence" ||
    fail "LICENSE lacks the MIT permission notice"

# GNU's form: the name and version, the copyright, the licence in one line.
version_text=$("$program" --version)
[ "$(sed -n 2p <<<"$version_text")" = "Copyright (C) $held." ] ||
    fail "--version's copyright line is not LICENSE's: '$(sed -n 2p <<<"$version_text")'"
[[ $(sed -n 3p <<<"$version_text") == "License MIT: <https://opensource.org/licenses/MIT>." ]] ||
    fail "--version's licence line: '$(sed -n 3p <<<"$version_text")'"
[ "$(wc -l <<<"$version_text")" = 3 ] || fail "--version prints more than three lines"

section=$(sed -n '/^\.SH COPYRIGHT/,/^\.SH /p' "$source/safe.1")
grep -qF "Copyright \\(co ${held}." <<<"$section" || fail "the manual page's COPYRIGHT lacks '$held'"
grep -q "MIT License" <<<"$section" || fail "the manual page's COPYRIGHT does not name the MIT License"

grep -qF "$held" "$source/README.md" || fail "the README does not name '$held'"
grep -q "MIT" "$source/README.md" || fail "the README does not name the MIT licence"

# The copyright format's text: LICENSE after its copyright line, each line
# indented by one space and an empty one written " .".
grep -qx "Copyright: $held" "$copyright" || fail "$copyright does not name '$held'"
grep -qx "License: Expat" "$copyright" || fail "$copyright does not say License: Expat"
diff <(sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed 's/^ \.$//; s/^ //') \
    <(sed -n '/^Copyright (c) /,$p' "$licence" | tail -n +3) ||
    fail "$copyright's licence text is not LICENSE's"
echo "MIT, $held, everywhere"
