#!/usr/bin/env bash
# The simulated people kept among the scenarios are written again from their
# seeds and must come out byte for byte the same: the runs of a seed do not
# drift, so --play, the page and the board keep holding the same dumps.
set -u
explore=${1:?usage: regenerate_test.sh SAFE_EXPLORE SCENARIO_DIR}
scenarios=${2:?usage: regenerate_test.sh SAFE_EXPLORE SCENARIO_DIR}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
found=0
for kept in "$scenarios"/explore_seed_*.scenario; do
    [ -e "$kept" ] || continue
    found=$((found + 1))
    name=$(basename "$kept")
    seed=${name#explore_seed_}
    seed=${seed%.scenario}
    "$explore" --scenario-of "$seed" --out "$scratch" >/dev/null || { echo "seed $seed: not written" >&2; failures=$((failures + 1)); continue; }
    if ! cmp -s "$kept" "$scratch/$name"; then
        echo "seed $seed: $name differs from its seed's run:" >&2
        diff "$kept" "$scratch/$name" | head -20 >&2
        failures=$((failures + 1))
    fi
done
[ "$found" -gt 0 ] || { echo "no explore_seed_*.scenario in $scenarios" >&2; exit 1; }
exit $((failures > 0))
