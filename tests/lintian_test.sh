#!/usr/bin/env bash
# Builds the Debian package with CPack into a folder of its own and has
# lintian, Debian's own checker, look at it: it must report nothing, neither
# an error nor a warning.
# Usage: lintian_test.sh CPACK BUILD_DIR VERSION
set -euo pipefail
cpack=$1 build=$2 version=$3
unset DESTDIR
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "lintian test: $*" >&2
    exit 1
}

if ! command -v lintian >/dev/null; then
    [ "${SAFE_TEST_EVERYTHING:-0}" = 1 ] && fail "needs lintian (Debian: lintian)"
    echo "lintian is not installed (Debian: lintian): skipped"
    exit 77
fi

if ! (cd "$work" && "$cpack" --config "$build/CPackConfig.cmake" -B "$work/out") >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    fail "cpack failed"
fi
deb="$work/out/safe_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb"); made: $(ls "$work/out")"

# lintian warns on standard error when it runs as root, as CI does; that is
# about the run, not the package.
said=$(lintian "$deb" 2>&1 | grep -vx 'running with root privileges is not recommended!' || true)
[ -z "$said" ] || fail "lintian on $(basename "$deb"):"$'\n'"$said"
echo "lintian $(lintian --version | sed 's/^Lintian v//') finds nothing to say about $(basename "$deb")"
