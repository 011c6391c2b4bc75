#!/usr/bin/env bash
# Packs the Windows zip with CPack into a folder of its own, lists it, checks
# that it holds safe.exe, README.md with its pages and pictures, and LICENSE in
# one folder named for the version, then unpacks it and runs the unpacked
# safe.exe --version under Wine.
# Usage: zip_test.sh CMAKE CPACK BUILD_DIR VERSION WINE SOURCE_DIR
set -euo pipefail
cmake=$1 cpack=$2 build=$3 version=$4 wine=$5 source=$6
# Every page under doc/, as the README's links find them.
pages=$(cd "$source/doc" && ls -- *.md)
unset DESTDIR
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "zip test: $*" >&2
    exit 1
}

if ! (cd "$work" && "$cpack" --config "$build/CPackConfig.cmake" -B "$work/out") >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    fail "cpack failed"
fi
name=safe-$version-win64
zip="$work/out/$name.zip"
[ -f "$zip" ] || fail "no $name.zip; made: $(ls "$work/out")"

"$cmake" -E tar tvf "$zip"
listed=$("$cmake" -E tar tf "$zip" | grep -v '/$' | LC_ALL=C sort)
expected=$(printf "$name/%s\n" LICENSE README.md CONTRIBUTING.md CHANGELOG.md safe.exe doc/animation.svg \
    doc/{safe,waveform,web,web_scenario}.png $(printf 'doc/%s\n' $pages) |
    LC_ALL=C sort)
[ "$listed" = "$expected" ] || fail "the zip holds:"$'\n'"$listed"$'\n'"expected:"$'\n'"$expected"

mkdir "$work/unpacked"
(cd "$work/unpacked" && "$cmake" -E tar xf "$zip")
cmp "$work/unpacked/$name/LICENSE" "$(dirname "$0")/../../LICENSE" || fail "the zip's LICENSE is not LICENSE"
said=$("$wine" "$work/unpacked/$name/safe.exe" --version | tr -d '\r')
[ "$(head -n 1 <<<"$said")" = "safe $version" ] || fail "the unpacked safe.exe --version says '$said'"
[[ $(sed -n 2p <<<"$said") == "Copyright (C) "*" The safe's authors." ]] ||
    fail "the unpacked safe.exe --version has no copyright line: '$said'"
echo "unpacked $name/safe.exe --version under Wine:"
echo "$said"
