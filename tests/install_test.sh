#!/usr/bin/env bash
# Installs the build into folders of its own, once under a prefix and once
# staged under DESTDIR, and checks that the program, its manual page, its bash
# completion, its README (with its pages and pictures, every link leading to an
# installed file) and its licence land where GNU and Debian lay them out, and
# that the program runs from there.
# Usage: install_test.sh CMAKE BUILD_DIR VERSION SOURCE_DIR
set -euo pipefail
cmake=$1 build=$2 version=$3 source=$4
# Every page under doc/, as the README's links find them.
pages=$(cd "$source/doc" && ls -- *.md)
# A DESTDIR from the caller's environment would move every install below.
unset DESTDIR
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "install test: $*" >&2
    exit 1
}

# Every file installed under root, relative to it.
expect_installed() {
    local root=$1
    local found
    found=$(cd "$root" && find . -type f | LC_ALL=C sort)
    local expected
    expected=$(printf '%s\n' ./bin/safe ./share/bash-completion/completions/safe \
        ./share/doc/safe/LICENSE ./share/doc/safe/README.md ./share/man/man1/safe.1 \
        ./share/doc/safe/{CONTRIBUTING,CHANGELOG}.md ./share/doc/safe/doc/animation.svg \
        ./share/doc/safe/doc/{safe,waveform,web,web_scenario}.png \
        $(printf './share/doc/safe/doc/%s\n' $pages) | LC_ALL=C sort)
    [ "$found" = "$expected" ] || fail "under $root:"$'\n'"$found"$'\n'"expected:"$'\n'"$expected"
    [ -x "$root/bin/safe" ] || fail "$root/bin/safe is not executable"
    local said
    # The README's links to its pages and pictures, and theirs to each other,
    # lead to installed files (an anchor after '#' aside).
    local page target
    for page in "$root"/share/doc/safe/README.md "$root"/share/doc/safe/doc/*.md; do
        while read -r target; do
            [ -f "$(dirname "$page")/${target%%#*}" ] ||
                fail "${page#"$root"/} links to $target, which is not installed"
        done < <(grep -o '](\([^)]*\))' "$page" | sed 's/^](//; s/)$//' | grep -v -e '^#' -e '://' || true)
    done
    said=$("$root/bin/safe" --version | head -n 1)
    [ "$said" = "safe $version" ] || fail "$root/bin/safe --version says '$said'"
}

"$cmake" --install "$build" --prefix "$work/prefix" >/dev/null
expect_installed "$work/prefix"

DESTDIR="$work/staged" "$cmake" --install "$build" --prefix /usr/local >/dev/null
[ "$(ls -A "$work/staged")" = usr ] || fail "DESTDIR holds more than usr/: $(ls -A "$work/staged")"
expect_installed "$work/staged/usr/local"
echo "installed under a prefix and under DESTDIR"
