// A keyboard's autorepeat, as far as a terminal that reports no key release
// lets it be known: what the key state (key_state.h) needs to tell a held
// key from one tapped again.
//
// A held key sends one byte, then nothing for the first-repeat delay, then a
// byte every repeat interval until it is let go. Both are the user's settings
// (X11 defaults to 660 ms and 40 ms, macOS to about 500 ms and 90 ms); the
// safe cannot ask for them, so it starts from the common range and learns the
// keyboard's delay from the holds it sees through to their repeats.
//
// Pure code: no OS header, no allocation.
#pragma once

#include <cstdint>

// The common range of the first-repeat delay, and the slowest common
// interval.
inline constexpr std::uint64_t common_delay_shortest_us = 250'000;
inline constexpr std::uint64_t common_delay_longest_us = 660'000;
inline constexpr std::uint64_t common_interval_longest_us = 90'000;

// How late a repeat may come and still be one: the keyboard's timer, the
// terminal and the system all stand between the key and the safe, and a
// busy machine delays a byte by tens of milliseconds.
inline constexpr std::uint64_t repeat_lateness_us = 60'000;

// Longest silence between two repeats of a hold: the slowest common interval
// and its lateness. A held key this long silent has been let go, so the lamp
// goes dark 110-150 ms after letting go, for the common intervals. The
// interval is not learnt, to let go sooner: what decides this gap is how
// late a busy machine hands a repeat over (over 130 ms, measured), which
// the interval does not tell.
inline constexpr std::uint64_t repeat_gap_us = common_interval_longest_us + repeat_lateness_us;

// A byte this close after a lone byte is a repeat, not a tap: of a key held
// since before the safe started, or a paste. Deliberate taps are rarely
// closer than about 120 ms, and come 150 ms apart when fast.
inline constexpr std::uint64_t autorepeat_gap_us = 110'000;

// When the first repeat may come after the byte a hold began with: a second
// byte earlier than this is a new press. This stays at the common range's
// start whatever is learnt: a second byte later than it is taken for a
// press only once no repeat follows it, so taps lose nothing by it, while a
// hold whose first repeat came earlier than the bound would be split.
inline constexpr std::uint64_t first_repeat_earliest_us = common_delay_shortest_us - repeat_lateness_us;

// A key silent for longer than this after its one byte has been let go.
// learnt_delay_us is the longest first-repeat delay seen, 0 until a hold has
// shown one: too short, and a later hold would be let go in its silence; too
// long costs a tap only a longer lamp.
constexpr std::uint64_t first_repeat_latest_us(std::uint64_t learnt_delay_us) {
    return (learnt_delay_us == 0 ? common_delay_longest_us : learnt_delay_us) + repeat_lateness_us;
}
