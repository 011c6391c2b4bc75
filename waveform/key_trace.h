// The button's presses and releases, with their times, as the backend's key
// state took them: for the dump of a run (--vcd).
//
// Without key events a hold ends by silence, which the key state notices only
// when something next looks, maybe a second later, and a byte after a long
// silence is a release and a press at once. So with every press and every
// byte that prolongs a hold goes the moment silence will let go of the key
// (none yet for a press the safe has not seen), and whoever writes the dump
// releases it there unless word comes first.
//
// Pure code: no OS header, no allocation.
#pragma once

#include <cstdint>

struct key_trace {
    bool down;
    std::uint64_t release_due_us;
};

// What a note is given when no release is due by silence.
inline constexpr std::uint64_t key_trace_no_release = UINT64_MAX;

// No release is due by silence: the key is held by key events, or is up.
inline constexpr std::int64_t no_release_due_us = -1;

using key_edge_sink = void (*)(bool down, std::int64_t at_us, std::int64_t release_due_us);

// Compares the key, down or up, and the moment silence will let go of it
// (release_due_us, or key_trace_no_release for a key held by key events or
// up), with what the previous note saw, and tells edge of a press, a release,
// or a byte that prolongs a hold (a later release_due_us), at now_us, the
// time the key was last changed at.
void key_trace_note(key_trace& trace, bool down, std::uint64_t release_due_us, std::uint64_t now_us,
                    key_edge_sink edge);
