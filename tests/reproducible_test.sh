#!/usr/bin/env bash
# Two builds of the same sources, in different folders and at different
# times, give the same bytes: the program and its package. The first build is
# this tree, packaged now; the second copies the sources elsewhere, with new
# file times, builds only what the package holds (no tests) with the same
# compiler and settings, and packages it. With KEEP=1 both stay, for a look
# with diffoscope.
# Usage: reproducible_test.sh CMAKE CPACK SOURCE_DIR BUILD_DIR PROGRAM PACKAGE_PATTERN [CMAKE_ARGUMENT...]
set -euo pipefail
cmake=$1 cpack=$2 source=$3 build=$4 program=$5 pattern=$6
shift 6
unset DESTDIR
# The first package is made beside its build; the second build goes to
# another file system where there is one, since an archive may list its files
# in the order the file system does.
first=$(mktemp -d -p "$build")
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$first" "$work"' EXIT

fail() {
    echo "reproducible test: $*" >&2
    exit 1
}

package_into() {
    local tree=$1 out=$2
    if ! (cd "$work" && "$cpack" --config "$tree/CPackConfig.cmake" -B "$out") >"$work/cpack.log" 2>&1; then
        cat "$work/cpack.log" >&2
        fail "cpack failed in $tree"
    fi
    local made=("$out"/$pattern)
    [ -f "${made[0]}" ] || fail "cpack made no $pattern in $tree: $(ls "$out")"
    package=${made[0]##*/}
}

package_into "$build" "$first"

# The sources as they stand, committed or not, without the build trees in
# them; unpacked with the time of the copy.
copy="$work/elsewhere/sources"
mkdir -p "$copy"
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$source" && git ls-files -z --cached --others --exclude-standard |
        tar --null --files-from=- --ignore-failed-read -cf -) 2>/dev/null | tar --touch -xf - -C "$copy"
else
    (cd "$source" && tar --exclude='./build*' -cf - .) | tar --touch -xf - -C "$copy"
fi

if ! "$cmake" -S "$copy" -B "$work/elsewhere/build" -DBUILD_TESTING=OFF "$@" >"$work/build.log" 2>&1 ||
    ! "$cmake" --build "$work/elsewhere/build" --parallel 2 >>"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    fail "the second build failed"
fi
package_into "$work/elsewhere/build" "$work/second"

same=1
compare() {
    sha256sum "$1" "$2"
    cmp "$1" "$2" || same=0
}
compare "$build/$program" "$work/elsewhere/build/$program"
compare "$first/$package" "$work/second/$package"
[ "$same" = 1 ] || fail "the two builds differ"
echo "two builds, the same $program and $package"
