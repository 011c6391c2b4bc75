#!/usr/bin/env bash
# Builds the Debian package with CPack into a folder of its own, lists it,
# checks its name, files and computed dependencies, then extracts it and runs
# the extracted program. The package is never installed on this machine.
# Usage: package_test.sh CPACK BUILD_DIR VERSION SOURCE_DIR
set -euo pipefail
cpack=$1 build=$2 version=$3 source=$4
# Every page under doc/, as the README's links find them.
pages=$(cd "$source/doc" && ls -- *.md)
unset DESTDIR
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "package test: $*" >&2
    exit 1
}

for tool in dpkg-deb dpkg-shlibdeps; do
    command -v "$tool" >/dev/null || fail "needs $tool (Debian: dpkg-dev)"
done

if ! (cd "$work" && "$cpack" --config "$build/CPackConfig.cmake" -B "$work/out") >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    fail "cpack failed"
fi
deb="$work/out/safe_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb"); made: $(ls "$work/out")"

dpkg-deb -c "$deb" | tee "$work/contents"
files=$(awk '$1 !~ /^d/ { print $6 }' "$work/contents" | LC_ALL=C sort)
expected=$(printf '%s\n' ./usr/bin/safe ./usr/share/bash-completion/completions/safe \
    ./usr/share/doc/safe/README.md ./usr/share/doc/safe/changelog.gz ./usr/share/doc/safe/copyright \
    ./usr/share/doc/safe/{CONTRIBUTING,CHANGELOG}.md ./usr/share/doc/safe/doc/animation.svg \
    ./usr/share/doc/safe/doc/{safe,waveform,web,web_scenario}.png \
    $(printf './usr/share/doc/safe/doc/%s\n' $pages) \
    ./usr/share/man/man1/safe.1.gz | LC_ALL=C sort)
[ "$files" = "$expected" ] || fail "the package holds:"$'\n'"$files"$'\n'"expected:"$'\n'"$expected"

[ "$(dpkg-deb -f "$deb" Package)" = safe ] || fail "the package is not called safe"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# dpkg-shlibdeps writes a lowest version, which a hand-written list would lack.
[[ $depends == *"libc6 (>= "* ]] || fail "the dependencies were not computed: '$depends'"

dpkg-deb -x "$deb" "$work/root"
# Gzipped as Debian wants them: the most, and with no name or time inside,
# so that the package's bytes do not depend on when it was built.
for file in usr/share/man/man1/safe.1.gz usr/share/doc/safe/changelog.gz; do
    gzip -t "$work/root/$file" || fail "$file is not gzip"
    [ "$(od -An -tx1 -j3 -N5 "$work/root/$file" | tr -d ' ')" = 0000000000 ] ||
        fail "$file carries a name or a time"
    [ "$(od -An -tx1 -j8 -N1 "$work/root/$file" | tr -d ' ')" = 02 ] || fail "$file is not gzip -9"
done
cmp <(gzip -dc "$work/root/usr/share/man/man1/safe.1.gz") "$source/safe.1" ||
    fail "the packaged manual page is not safe.1"
said=$("$work/root/usr/bin/safe" --version | head -n 1)
[ "$said" = "safe $version" ] || fail "the extracted safe --version says '$said'"
echo "extracted usr/bin/safe --version: $said"
