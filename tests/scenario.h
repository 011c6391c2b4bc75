// Running the whole safe in virtual time, and the timelines it should show.
//
// Times in a scenario are milliseconds from the moment the start screen was
// shown, so a test reads like a timeline of the front panel.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "device/control.h"
#include "platform/virtual/virtual_platform.h"

using timeline = std::vector<vp::status>;

inline constexpr bool lit = true;
inline constexpr bool dark = false;
inline constexpr bool closed = true;
// Not "open": Windows' C library declares a function of that name.
inline constexpr bool unlocked = false;

// Offsets from the start of enter_code(): where each digit's window opens, and
// where an entry ends when it stops after the first, second or third digit.
inline constexpr std::array<vp::ms, 3> window_opens = {3000, 11000, 18999};
inline constexpr vp::ms window_ms = 5000;
inline constexpr std::array<vp::ms, 3> entry_ends = {9000, 17000, 24999};
inline constexpr vp::ms full_entry = 24999;

// "3, 0, 7 presses", for naming a case in a failure message.
void print_presses(const std::array<int, 3>& presses, std::ostream* os);

timeline& operator+=(timeline& a, const timeline& b);
timeline operator+(timeline a, const timeline& b);

namespace expect {

timeline lamp(vp::ms at, bool lamp_lit, bool lock_closed);
timeline blink(vp::ms at, int flashes, int on_ms, int off_ms, bool lock_closed);
timeline error_signal(vp::ms at, bool lock_closed);
timeline ack(vp::ms at, bool lock_closed);
// The prompts and windows of an entry that starts at `start` and runs
// `digits` digits before it ends (3, or fewer when a digit was malformed).
timeline entry(vp::ms start, bool lock_closed, int digits = 3);
// The lamp lit by the loop's poll and put out on release.
timeline held(vp::ms seen, vp::ms released, bool lock_closed);

}  // namespace expect

// Taps each digit's presses into its window, 200 ms apart, for an entry that
// starts at `start`. A digit of ten or more ends the entry, so no later digit
// is tapped.
void tap_code(vp::ms start, std::array<int, 3> presses);

class safe_scenario : public ::testing::Test {
  protected:
    // Starts the safe with the virtual clock's tick count at first_tick, and
    // with `uptime` gone by between start-up and the start screen.
    void start(std::uint32_t first_tick = 0, vp::ms uptime = 0,
               output_encoding encoding = output_encoding::utf8);
    void start_with(const vp::settings& s, vp::ms uptime = 0);
    void SetUp() override { start(); }

    // Runs passes of the control loop until the time is reached; a pass that
    // runs a code entry may end well after it.
    void run_until(vp::ms t);

    vp::ms now() const { return vp::now() - origin; }
    timeline panel(vp::ms from, vp::ms to) const;
    bool polled(vp::ms from, vp::ms to) const { return vp::polled_between(origin + from, origin + to); }
    void hold(vp::ms from, vp::ms to) const { vp::hold(origin + from, origin + to); }
    void tap(vp::ms at) const { vp::tap(origin + at); }
    void tap_code(vp::ms start, std::array<int, 3> presses) const {
        ::tap_code(origin + start, presses);
    }

    // Registers a code by holding the button from `at` across the next poll:
    // both entries are tapped, and the time the registration ends is returned.
    vp::ms register_by_taps(vp::ms hold_from, vp::ms release, std::array<int, 3> first,
                            std::array<int, 3> second);

    // What the device did, read back for a test to hold to the times it
    // expects. Each fails the test when the device never did it, rather than
    // reading past the end of the record, and then answers -1.
    // When the panel first showed the lock closed (or open) at or after `from`.
    vp::ms lock_shown(bool lock_closed, vp::ms from) const;
    // When the button was first polled at or after `from`.
    vp::ms first_poll_from(vp::ms from) const;

    vp::ms origin = 0;
};

// The last status line the panel drew, at the virtual platform's time; a
// test whose panel drew none fails, and is given a line at -1.
vp::status last_shown();
