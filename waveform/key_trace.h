// The button's presses and releases, with their times, as the terminal's key
// state took them: for the dump of a run (--vcd).
//
// Without key events a hold ends by silence, which the key state notices only
// when something next looks, maybe a second later, and a byte after a long
// silence is a release and a press at once. So with every press and every
// byte that prolongs a hold goes the moment silence will let go of the key,
// and whoever writes the dump releases it there unless word comes first.
//
// Pure code: no OS header, no allocation.
#pragma once

#include <cstdint>

#include "platform/button/key_state.h"

struct key_trace {
    bool down;
    std::uint64_t last_byte_us;
};

// No release is due by silence: the key is held by key events, or is up.
inline constexpr std::int64_t no_release_due_us = -1;

using key_edge_sink = void (*)(bool down, std::int64_t at_us, std::int64_t release_due_us);

// Compares key with what the previous note saw, and tells edge of a press, a
// release, or a byte that prolongs a hold, at now_us, the time key was last
// changed at.
void key_trace_note(key_trace& trace, const key_state& key, std::uint64_t now_us, key_edge_sink edge);
