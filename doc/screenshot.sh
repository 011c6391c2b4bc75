#!/usr/bin/env bash
# Takes the README's picture: the safe in a real terminal window (xterm on a
# virtual X display), with the lamp lit and the lock closed while an unlock
# is being entered.
#
# It registers the code 1 (one press in the first digit, none in the other
# two, then the same again to confirm), starts an unlock, and grabs the window
# a second into the first digit's five lit seconds. It takes about a minute.
# The keys are real key events sent with xdotool; what the safe shows is
# followed through a typescript of its terminal (script -f).
#
# Needs, from Debian: xvfb xterm xdotool imagemagick fontconfig fonts-dejavu-core
# fonts-noto-cjk, and a built safe (cmake --preset default && cmake --build
# --preset default).
#
# Usage: doc/screenshot.sh [SAFE_BINARY [OUTPUT_PNG]]
# (by default build/safe and doc/safe.png of this tree)
set -euo pipefail
tree=$(realpath "$(dirname "$0")/..")
safe=$(realpath -m "${1:-$tree/build/safe}")
out=$(realpath -m "${2:-$tree/doc/safe.png}")

columns=80
rows=26
# A Latin monospace face for the single-width cells, and a Japanese one for
# the double-width characters (one CJK face for both would make every cell
# as wide as a Japanese character).
font="DejaVu Sans Mono"
wide_font="Noto Sans Mono CJK JP"
font_size=13
# From a press to the lamp takes up to a second (the safe looks at the
# button once a second); a whole registration takes under a minute.
step_limit_s=40

missing=()
for tool in Xvfb xterm xdotool import script fc-list; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]} > 0)); then
    echo "screenshot: missing ${missing[*]}; on Debian:" >&2
    echo "  apt-get install xvfb xterm xdotool imagemagick fontconfig fonts-dejavu-core fonts-noto-cjk" >&2
    exit 1
fi
for face in "$font" "$wide_font"; do
    fc-list : family | grep -qx "$face" || {
        echo "screenshot: no font '$face' (Debian: fonts-dejavu-core fonts-noto-cjk)" >&2
        exit 1
    }
done
[ -x "$safe" ] || { echo "screenshot: no safe at $safe; build it first" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# ---- The display and the terminal -------------------------------------------

Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

typescript="$work/typescript"
LC_ALL=C.UTF-8 xterm -title safe -geometry "${columns}x${rows}+0+0" -fa "$font" -fd "$wide_font" \
    -fs "$font_size" -bg '#1d1f21' -fg '#e0e0e0' -cr '#5a5a5a' -b 12 -u8 \
    -e script -qfc "$(printf %q "$safe")" "$typescript" &
pids+=($!)
window=$(xdotool search --sync --name '^safe$' | head -1)
xdotool windowfocus --sync "$window"

# ---- What the safe shows -------------------------------------------------------

# The status lines so far, one a line: "    <lamp>    <lock>".
status_lines() {
    [ -f "$typescript" ] || return 0
    LC_ALL=C.UTF-8 tr '\r' '\n' <"$typescript" | LC_ALL=C.UTF-8 grep -a '^    [●－]' || true
}

# How many times the lamp has come on.
lamp_lightings() {
    status_lines | LC_ALL=C.UTF-8 grep -ao '^    [●－]' | uniq | grep -c '●' || true
}

wait_until() {
    local what=$1
    shift
    local deadline=$((SECONDS + step_limit_s))
    until "$@"; do
        ((SECONDS < deadline)) || { echo "screenshot: waited in vain for $what" >&2; exit 1; }
        sleep 0.05
    done
}

lit_at_least() { (($(lamp_lightings) >= $1)); }
last_line_has() { status_lines | tail -1 | grep -q "$1"; }

# The lamp comes on once for the press that starts an entry, then nine times
# in each entry: one prompt blink and the window for the first digit, two and
# the window for the second, three and the window for the third.
press=1
entry=9
prompt_and_window=2

tap() { xdotool key --delay 40 space; }

# ---- Register the code 1, then unlock -------------------------------------------

wait_until "the status line" last_line_has '開'
sleep 0.5
tap
wait_until "the first entry's first window" lit_at_least $((press + prompt_and_window))
sleep 1
tap
wait_until "the confirmation's first window" lit_at_least $((press + entry + prompt_and_window))
sleep 1
tap
wait_until "the lock to close" last_line_has '閉'
wait_until "the acknowledgement to end" last_line_has '－'
sleep 0.5

before_unlock=$(lamp_lightings)
tap
wait_until "the unlock's first window" lit_at_least $((before_unlock + press + prompt_and_window))
sleep 1
last_line_has '●.*閉' || { echo "screenshot: the lamp is not lit with the lock closed" >&2; exit 1; }
import -window "$window" "$out"
xdotool key ctrl+c
echo "screenshot: wrote $out"
