#!/usr/bin/env bash
# People a second on one core, and the exhaustive check and the boundaries
# on two: figures printed by hand, never a timed test.
set -eu
explore=${1:-build/safe-explore}
people=${2:-200000}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
echo "campaign, one core, $people people:"
"$explore" --people "$people" --out "$scratch" | tail -1
echo "exhaustive, two cores:"
start=$(date +%s.%N)
"$explore" --exhaustive --jobs 2 --out "$scratch" >/dev/null
echo "$(echo "$(date +%s.%N) - $start" | bc) s for every code against every code"
echo "boundaries, two cores:"
start=$(date +%s.%N)
"$explore" --boundaries --jobs 2 --out "$scratch" | tail -1
echo "$(echo "$(date +%s.%N) - $start" | bc) s for every pair and its probes"
