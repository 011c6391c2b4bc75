#!/usr/bin/env bash
# Runs a Windows program under Wine on a pseudo-terminal, which script(1)
# lends it: Wine gives a program a console only when it starts on a terminal.
# Usage: on_a_terminal.sh WINE PROGRAM [ARGUMENT...]
#
# Once in CI, a run ended a few hundredths of a second after it began, failed
# and without a byte of output, and the next run on the same prefix passed.
# Such a start never reached the test, so it is said and made again, once;
# a run that printed anything, or took longer, stands as it is.
set -u
output=$(mktemp)
trap 'rm -f "$output"' EXIT

run() {
    script --quiet --return --command "$*" /dev/null 2>&1 | tee "$output"
    return "${PIPESTATUS[0]}"
}

started=$SECONDS
run "$@"
status=$?
if ((status != 0 && SECONDS - started <= 1)) && [ ! -s "$output" ]; then
    echo "on_a_terminal.sh: ended at once with status $status and no output; starting it again"
    run "$@"
    status=$?
fi
((status == 0)) || echo "on_a_terminal.sh: '$*' ended with status $status"
exit "$status"
