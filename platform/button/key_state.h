// The space bar's state as the safe's poll needs it: down now, or went down
// since the previous query. With key events (exact) it follows presses and
// releases; without them it infers a hold from how close together the space
// bytes come.
//
// Shared by every backend that takes keys as events: each maps what its
// system reports (a terminal's decoded bytes, a console's records, a page's
// key events) to the few inputs below.
//
// Pure code: no OS header, no allocation; times are microseconds on any
// clock that does not go backwards.
#pragma once

#include <cstdint>

// What a backend saw of the button.
enum class key_input : std::uint8_t {
    press,       // the key went down
    repeat,      // the key's autorepeat while it is held
    release,     // the key came up
    // The window lost the focus: a key held while the user switched windows
    // sends its release there, if anywhere, so it must not stay down here.
    focus_lost,
    // A plain space byte: what a terminal without key events sends for a
    // press and for every autorepeat alike; only their timing tells them
    // apart.
    byte,
    other,  // anything else: not the button
};

// Longest silence between two space bytes that still counts as one hold.
//
// Without key events a held key shows only as its autorepeat: a byte, a pause
// of 250-660 ms, then a byte every 25-90 ms (X11 defaults to 40 ms, macOS to
// about 90 ms). Deliberate taps are rarely closer than about 120 ms apart. So
// 110 ms sits above the slowest common repeat interval, with room for delivery
// jitter, and below the fastest tapping: bytes closer than this are one hold,
// and a key whose last byte is older than this has been let go.
//
// What it cannot bridge is the first-repeat delay: a hold longer than that
// shows as a press, a short release and a second press. That is why users of
// terminals without key events are told to tap the button rather than hold it.
inline constexpr std::uint64_t autorepeat_gap_us = 110'000;

struct key_state {
    bool exact;
    bool down;
    bool went_down;
    // The key went down on a space byte, so only the silence after the last
    // one can tell when it came up; with key events it is held until its
    // release.
    bool held_by_bytes;
    // The key went down or came up since the previous query, or that query
    // answered "went down" for a key already up again.
    bool changed;
    std::uint64_t last_byte_us;
};

// What key_state_release_due_us() says when no release is coming by silence.
inline constexpr std::uint64_t no_release_due = UINT64_MAX;

void key_state_reset(key_state& key, bool exact);

// Takes one input that arrived at now_us. A press of a key already down is
// no new press: a console that does not mark its repeats may send one.
void key_state_apply(key_state& key, key_input input, std::uint64_t now_us);

// Nonzero when the key is down at now_us or went down since the previous
// query; clears the "went down".
int key_state_query(key_state& key, std::uint64_t now_us);

// True when the next query can answer otherwise than the previous one: the
// key went down or came up, by an event or by silence, since that query, or
// that query reported a press already over. What a wait for the button wakes
// for.
bool key_state_changed(const key_state& key, std::uint64_t now_us);

// The first moment at which silence will have let go of a key held by its
// bytes, or no_release_due when no such release is coming.
std::uint64_t key_state_release_due_us(const key_state& key);
