#!/usr/bin/env bash
# Builds and runs every test this machine can run: each backend's workflows,
# as its folder's workflow.sh names them (the terminal's first: the program
# and all its tests, then the same with POSIX calls only), where the tools
# they need are installed, and the fuzzers of every input from outside where
# clang++ has libFuzzer.
# What it cannot run it names, and says why. With SAFE_TEST_EVERYTHING=1 (as
# .ci/run sets it) a part it cannot run is a failure instead.
set -euo pipefail
cd "$(dirname "$0")/.."

# As many compilers and tests at once as the machine has cores, unless the
# caller says otherwise: the presets name no number, so that two cores are
# not asked for four compilers nor thirty-two left with eight tests.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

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

# A backend's folder says in its workflow.sh which workflows test it and what
# they need; the terminal's goes first, as the one every machine can run.
run_backend() {
    local folder=$1 name=${1##*/} missing=() command package
    workflows=() commands=() packages=() not_ready=""
    ready() { true; }
    # shellcheck source=/dev/null
    source "$folder/workflow.sh"
    for command in "${commands[@]}"; do
        command -v "$command" >/dev/null || missing+=("$command")
    done
    if ((${#missing[@]} > 0)); then
        skip "the $name workflow" \
            "no ${missing[*]} (apt-get install ${packages[*]%%:*})"
    elif ! ready; then
        skip "the $name workflow" "$not_ready"
    else
        for workflow in "${workflows[@]}"; do
            cmake --workflow --preset "$workflow"
        done
    fi
}

run_backend platform/posix

if can_fuzz; then
    cmake --workflow --preset fuzz
else
    skip "the fuzz workflow" "no clang++ with libFuzzer (apt-get install clang libclang-rt-14-dev)"
fi

for folder in platform/*/; do
    folder=${folder%/}
    if [ "$folder" != platform/posix ] && [ -f "$folder/workflow.sh" ]; then
        run_backend "$folder"
    fi
done

if ((${#skipped[@]} > 0)); then
    echo
    echo "Skipped, so not tested on this machine:"
    printf '  %s\n' "${skipped[@]}"
fi
