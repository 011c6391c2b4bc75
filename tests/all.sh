#!/usr/bin/env bash
# Builds and runs every test this machine can run: the program and its tests
# (default preset), the same built with POSIX calls only (posix preset, as on
# a system without ppoll), the fuzzers of every input from outside where
# clang++ has libFuzzer, the Windows program under Wine where MinGW-w64 and
# Wine are installed, and the web page in headless chromium where Emscripten,
# chromium and the npm packages are, and the micro:bit's firmware in QEMU
# where the cross compiler, QEMU and Python 3 are.
# What it cannot run it names, and says why. With SAFE_TEST_EVERYTHING=1 (as
# .ci/run sets it) a part it cannot run is a failure instead.
set -euo pipefail
cd "$(dirname "$0")/.."

skipped=()
skip() {
    if [ "${SAFE_TEST_EVERYTHING:-0}" = 1 ]; then
        echo "error: cannot run $1: $2" >&2
        exit 1
    fi
    skipped+=("$1: $2")
}

can_fuzz() {
    command -v clang++ >/dev/null &&
        echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
        clang++ -x c++ -fsanitize=fuzzer -o /dev/null - 2>/dev/null
}

can_build_for_windows() {
    command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null
}

can_build_for_the_microbit() {
    command -v arm-none-eabi-g++ >/dev/null && command -v qemu-system-arm >/dev/null &&
        command -v python3 >/dev/null
}

can_build_for_the_web() {
    command -v emcc >/dev/null && command -v chromium >/dev/null && command -v node >/dev/null
}

cmake --workflow --preset default
cmake --workflow --preset posix

if can_fuzz; then
    cmake --workflow --preset fuzz
else
    skip "the fuzz workflow" "no clang++ with libFuzzer (apt-get install clang libclang-rt-14-dev)"
fi

if can_build_for_windows; then
    cmake --workflow --preset windows
else
    skip "the windows workflow" "no MinGW-w64 or no Wine (apt-get install mingw-w64 wine)"
fi

if ! can_build_for_the_web; then
    skip "the web workflow" "no Emscripten, chromium or node (apt-get install emscripten chromium nodejs npm)"
elif [ ! -d node_modules/playwright-core ]; then
    skip "the web workflow" "no playwright-core to drive chromium (npm ci)"
else
    cmake --workflow --preset web
fi

if can_build_for_the_microbit; then
    cmake --workflow --preset microbit
    # Built, never run: QEMU has no machine with the v2's chip.
    cmake --workflow --preset microbit-v2
else
    skip "the microbit workflow" \
        "no arm-none-eabi-g++, qemu-system-arm or python3 (apt-get install gcc-arm-none-eabi libstdc++-arm-none-eabi-dev libnewlib-dev qemu-system-arm python3)"
fi

if ((${#skipped[@]} > 0)); then
    echo
    echo "Skipped, so not tested on this machine:"
    printf '  %s\n' "${skipped[@]}"
fi
