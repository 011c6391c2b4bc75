// The space bar's state as the safe's poll needs it: down now, or went down
// since the previous query. With key events (exact) it follows presses and
// releases; without them it infers a hold from how the space bytes come: a
// byte, the keyboard's first-repeat delay, then repeats (key_repeat.h).
//
// Shared by every backend that takes keys as events: each maps what its
// system reports (a terminal's decoded bytes, a console's records, a page's
// key events) to the few inputs below.
//
// Pure code: no OS header, no allocation; times are microseconds on any
// clock that does not go backwards.
#pragma once

#include <cstdint>

#include "platform/button/key_repeat.h"

// A build whose button only ever comes as presses and releases (a board's
// contacts) defines SAFE_KEYS_EXACT_ONLY and leaves out the inference from
// bytes: on a chip with 8 KB of flash it would cost a tenth of it.
#if defined(SAFE_KEYS_EXACT_ONLY)
inline constexpr bool keys_may_be_bytes = false;
#else
inline constexpr bool keys_may_be_bytes = true;
#endif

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

// Least time a press inferred from bytes shows, from the query that first
// reports it: the safe lights the lamp for as long as the button is down, and
// a tap that comes during a pause is seen only by the poll after it, so
// without this its lamp would be lit for a millisecond. A quarter of a second
// is long enough to see and shorter than the fastest tapping of a digit's
// presses, which come as presses of their own while it lasts.
inline constexpr std::uint64_t shown_press_us = 250'000;

// Where a hold inferred from bytes stands.
enum class byte_hold : std::uint8_t {
    first,      // one byte: the first repeat may still come
    second,     // a second byte as late as a first repeat: a repeat if more follow
    repeating,  // bytes as close as repeats
};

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
    // The previous query answered 1.
    bool answered_pressed;
    // A press inferred from bytes came while that answer still stood: the
    // key went up in between, unseen, and the next query answers 0 so that
    // the press after it counts.
    bool release_missed;
    // A query has reported this press inferred from bytes; until one has, it
    // is not let go by silence, so that the safe sees it for shown_press_us.
    bool reported;
    byte_hold hold;
    // How often the key went down: each press shows in the dump, even one
    // that came while the key was already down by inference.
    std::uint32_t presses;
    std::uint64_t first_byte_us;  // the byte the hold began with
    std::uint64_t second_byte_us;
    std::uint64_t last_byte_us;
    std::uint64_t shown_until_us;
    // The longest first-repeat delay seen, or 0 (key_repeat.h).
    std::uint64_t learnt_delay_us;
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
// bytes, or shown that a second byte was a press of its own (the key went
// up and down again), or no_release_due when nothing is coming by silence.
std::uint64_t key_state_release_due_us(const key_state& key);
