// Every wait of a backend that waits for real, written once: the pauses, the
// waits for the button, with a deadline and without, and the query's pacing,
// over the button's state that the backend's input moves.
//
// A backend hands it a driver of two functions: what time it is, and wait
// and take input until a deadline. Everything else, the rule for a tick to
// wait for (platform/tick_deadline.h), how a pause is counted, when a wait
// for the button wakes and how queries are paced (query_pacing.h), is the
// same on every backend, so the lamp keeps the same timeline on all of them.
//
// Pure code: no OS header, no allocation; it calls nothing a backend must
// define except through the driver it is given.
#pragma once

#include <cstdint>

#include "platform/backend.h"
#include "platform/button/key_state.h"

// A deadline that never comes.
inline constexpr std::int64_t waits_no_deadline = INT64_MAX;

struct waits_driver {
    // What time it is: microseconds on a clock that does not go backwards,
    // whose whole milliseconds, modulo 2^32, are the tick count.
    std::int64_t (*now_us)();
    // Waits until now_us() reaches deadline_us (waits_no_deadline: for as
    // long as it takes) or until input comes, and takes in what came, giving
    // the button's part of it to waits_take(). It may return early, and is
    // called again; with a deadline already reached it takes what has come
    // without waiting. wake_on_button says whether a wait for the button
    // called it: a backend whose input is only ever the button may sleep
    // through it otherwise.
    void (*take_input_until)(std::int64_t deadline_us, bool wake_on_button);
};

// Told of the button's state after every input taken and every query, with
// the moment: what a dump of the run follows.
using waits_note = void (*)(const key_state& key, std::uint64_t at_us);

// Waits on driver from now on, with the button up and no query made yet;
// exact as key_state_reset() says. note may be nullptr.
void waits_start(const waits_driver& driver, bool exact, waits_note note);

// Whether the button's input is exact (key events) or inferred from bytes;
// what was taken so far stays.
void waits_button_exact(bool exact);

// Takes one input of the button that arrived at at_us.
void waits_take(key_input input, std::uint64_t at_us);

// The button as the input taken so far left it.
const key_state& waits_button();

// The seam's waits, each as its namesake in platform/platform.h says: what a
// backend's table takes whole.
std::uint32_t waits_tick_ms();
void waits_sleep_until_tick(std::uint32_t tick);
void waits_sleep_seconds(int s);
int waits_button_query();
void waits_wait_for_button_until(std::uint32_t tick);
void waits_wait_for_button();

inline constexpr platform_waits waits_entries = {
    .tick_ms = waits_tick_ms,
    .sleep_seconds = waits_sleep_seconds,
    .sleep_until_tick = waits_sleep_until_tick,
    .button_query = waits_button_query,
    .wait_for_button_until = waits_wait_for_button_until,
    .wait_for_button = waits_wait_for_button,
};
