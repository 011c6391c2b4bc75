#!/usr/bin/env bash
# Builds the Debian package with CPack into a folder of its own, lists it,
# checks its name, files and computed dependencies, then extracts it and runs
# the extracted program. The package is never installed on this machine.
# Usage: package_test.sh CPACK BUILD_DIR VERSION
set -euo pipefail
cpack=$1 build=$2 version=$3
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
for file in ./usr/bin/safe ./usr/share/man/man1/safe.1 ./usr/share/doc/safe/README.md \
    ./usr/share/doc/safe/doc/safe.png ./usr/share/doc/safe/doc/waveform.png \
    ./usr/share/doc/safe/doc/web.png; do
    grep -q " $file\$" "$work/contents" || fail "$file is not in the package"
done

[ "$(dpkg-deb -f "$deb" Package)" = safe ] || fail "the package is not called safe"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# dpkg-shlibdeps writes a lowest version, which a hand-written list would lack.
[[ $depends == *"libc6 (>= "* ]] || fail "the dependencies were not computed: '$depends'"

dpkg-deb -x "$deb" "$work/root"
said=$("$work/root/usr/bin/safe" --version)
[ "$said" = "safe $version" ] || fail "the extracted safe --version says '$said'"
echo "extracted usr/bin/safe --version: $said"
