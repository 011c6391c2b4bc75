// A keyboard's autorepeat, as far as a terminal that reports no key release
// lets it be known: what the key state (key_state.h) needs to tell a held
// key from one tapped again.
//
// A held key sends one byte, then nothing for the first-repeat delay, then a
// byte every repeat interval until it is let go. Both are the user's settings
// (X11 defaults to 660 ms and 40 ms, macOS to about 500 ms and 90 ms); the
// safe cannot ask for them, so it starts from the common range and learns the
// keyboard's own from the first hold it sees through to its repeats.
//
// Pure code: no OS header, no allocation.
#pragma once

#include <cstdint>

// The common range of the first-repeat delay and the slowest common interval.
inline constexpr std::uint64_t common_delay_shortest_us = 250'000;
inline constexpr std::uint64_t common_delay_longest_us = 660'000;
inline constexpr std::uint64_t common_interval_longest_us = 90'000;

// How late a repeat may come and still be one: the keyboard's timer, the
// terminal and the system all stand between the key and the safe, and a
// busy machine delays a byte by tens of milliseconds.
inline constexpr std::uint64_t repeat_lateness_us = 60'000;

// Longest silence between two repeats before anything is learnt: above the
// slowest common interval with room for lateness, and below the fastest
// tapping (deliberate taps are rarely closer than about 120 ms). It is also
// what the release of a held key waits for at most, so the lamp goes dark
// within about a tenth of a second of letting go.
inline constexpr std::uint64_t autorepeat_gap_us = 110'000;

// What is known of the keyboard; 0 where nothing is learnt yet.
struct key_repeat {
    std::uint64_t delay_us;
    std::uint64_t interval_us;
};

// Longest silence between two repeats: a byte later than this after the one
// before is no repeat, and a held key this long silent has been let go.
constexpr std::uint64_t repeat_gap_us(const key_repeat& r) {
    if (r.interval_us == 0 || r.interval_us + repeat_lateness_us > autorepeat_gap_us)
        return autorepeat_gap_us;
    return r.interval_us + repeat_lateness_us;
}

// When the first repeat may come after the byte a hold began with: a second
// byte earlier than this is a new press, and a key silent for longer than the
// latest has been let go. Never so early that taps as fast as a person
// makes them would pass for a hold.
constexpr std::uint64_t first_repeat_earliest_us(const key_repeat& r) {
    const std::uint64_t delay = r.delay_us == 0 ? common_delay_shortest_us : r.delay_us;
    return delay > autorepeat_gap_us + repeat_lateness_us ? delay - repeat_lateness_us
                                                          : autorepeat_gap_us;
}

constexpr std::uint64_t first_repeat_latest_us(const key_repeat& r) {
    return (r.delay_us == 0 ? common_delay_longest_us : r.delay_us) + repeat_lateness_us;
}
