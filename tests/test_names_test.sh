#!/usr/bin/env bash
# Every test's name is short enough for ctest's lines to stay short: a case
# of a table is named by a name generator, and the value GoogleTest prints
# for it stays out of the name (NO_PRETTY_VALUES), since a case without a
# printer of its own prints as hundreds of hex bytes.
# Usage: test_names_test.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: test_names_test.sh BUILD_DIR}
longest_name=128

names=$(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p')
[ -n "$names" ] || { echo "test names: ctest lists no test in $build" >&2; exit 1; }
status=0
while IFS= read -r name; do
    if [ "${#name}" -gt "$longest_name" ]; then
        echo "test names: ${#name} characters, over $longest_name: $name" >&2
        status=1
    fi
done <<<"$names"
exit $status
