#!/usr/bin/env bash
# Takes the picture of a dump (doc/scenarios-and-dumps.md): one code entry
# played with --play, dumped with --vcd and opened in GTKWave on a virtual X
# display.
#
# The entry is doc/waveform.scenario: the first entry of a registration of
# 703. GTKWave shows the button, the lamp and the lock over the whole run;
# the window is grabbed once the waves are drawn. It takes a few seconds.
#
# Needs, from Debian: xvfb gtkwave xdotool imagemagick, and a built safe
# (cmake --preset default && cmake --build --preset default).
#
# Usage: doc/waveform.sh [SAFE_BINARY [OUTPUT_PNG]]
# (by default build/safe and doc/waveform.png of this tree)
set -euo pipefail
tree=$(realpath "$(dirname "$0")/..")
safe=$(realpath -m "${1:-$tree/build/safe}")
out=$(realpath -m "${2:-$tree/doc/waveform.png}")
scenario="$tree/doc/waveform.scenario"

width=1000
height=230
# GTKWave draws its waves a moment after the window maps.
settle_s=2
window_limit_s=20

missing=()
for tool in Xvfb gtkwave xdotool import; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]} > 0)); then
    echo "waveform: missing ${missing[*]}; on Debian:" >&2
    echo "  apt-get install xvfb gtkwave xdotool imagemagick" >&2
    exit 1
fi
[ -x "$safe" ] || { echo "waveform: no safe at $safe; build it first" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# ---- The dump ------------------------------------------------------------------

# Named as a user would name it: the window's title shows the name.
"$safe" --play "$scenario" --vcd "$work/code-entry.vcd" >/dev/null

# ---- GTKWave on a virtual display ------------------------------------------------

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

# The three wires, the whole run in the window, and nothing else: no signal
# tree, no splash, no toolbar hints.
cat >"$work/show.tcl" <<'TCL'
gtkwave::addSignalsFromList [list safe.button safe.lamp safe.lock]
gtkwave::/Time/Zoom/Zoom_Full
TCL
cat >"$work/gtkwaverc" <<RC
hide_sst on
splash_disable on
initial_window_x $width
initial_window_y $height
initial_window_xpos 0
initial_window_ypos 0
use_big_fonts on
RC

(cd "$work" && exec gtkwave --rcfile gtkwaverc --script show.tcl --dump code-entry.vcd \
    >gtkwave.log 2>&1) &
pids+=($!)
window=""
deadline=$((SECONDS + window_limit_s))
until window=$(xdotool search --onlyvisible --name 'GTKWave' 2>/dev/null | head -1) && [ -n "$window" ]; do
    ((SECONDS < deadline)) || { echo "waveform: GTKWave showed no window" >&2; cat "$work/gtkwave.log" >&2; exit 1; }
    sleep 0.2
done
xdotool windowsize --sync "$window" "$width" "$height" 2>/dev/null || true
sleep "$settle_s"
import -window "$window" "$out"
echo "waveform: wrote $out"
