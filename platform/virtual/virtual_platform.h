// A platform that runs the safe in virtual time: for the tests, and for
// --play, which runs a scenario without a terminal.
//
// The clock steps a little on every reading and every button poll, the way
// real time passes while the device runs, and jumps on every sleep and every
// wait for the button (to the next scripted change of the button, or to the
// wait's end), so a five-minute penalty costs nothing. The button follows a
// script of holds; the output is kept both as bytes and as a timeline of
// status lines. No OS header: only the text encoding is shared with the
// terminal's platform.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/kept.h"
#include "platform/text/text_encoding.h"

namespace vp {

// Time since the virtual platform was reset, in milliseconds.
using ms = std::int64_t;

struct status {
    ms at;
    bool lamp_lit;
    bool lock_closed;
    bool operator==(const status&) const = default;
};

// Lets a failed comparison of timelines print "12345 ms: lit, closed".
void PrintTo(const status& s, std::ostream* os);

struct settings {
    std::uint32_t first_tick = 0;  // the tick count at time 0
    output_encoding encoding = output_encoding::utf8;
    // The languages the user asks for (platform_languages()): none by
    // default, so that a played scenario's panel is the same everywhere.
    const char* languages = "";
    // How long one clock reading and one button poll take, so that time
    // passes while the device works between its sleeps and waits. The poll's
    // step is small so that a minute of idle passes drifts by well under a
    // millisecond and timelines stay exact to the millisecond.
    int reading_step_us = 50;
    int poll_step_us = 1;
    // The real poll, called again within the tick in which the previous one
    // was called, waits for a key or the next tick, whichever comes first.
    bool poll_waits_for_next_tick = false;
    // Whether the output, the status lines and the polls are kept for
    // output(), timeline() and poll_spans(). A long scenario played for its
    // panel alone need not keep them.
    bool keep_record = true;
    // Told of every status line the panel draws, as it draws it.
    void (*panel_drawn)(ms at, bool lamp_lit, bool lock_closed) = nullptr;
    // Called from inside the seam call in which the clock reaches a power
    // cut (cut_power_at()), the clock at the cut; it must not return, since
    // the device's run ends there: one that does ends the process. A board's
    // power cut stops the processor wherever it is, so a player leaves the
    // device's stack from here (a longjmp back to its loop) and starts the
    // device again.
    void (*power_cut)() = nullptr;
};

// Starts afresh at time 0 with no holds, and makes the seam answer from the
// virtual platform.
void reset(const settings& s = {});

// The button is down from `from` up to, not including, `to`.
void hold(ms from, ms to);
// Moves the end of the hold begun last to `to`, no earlier than now: for a
// player that learns when the button comes up only as the run goes on.
void end_last_hold(ms to);
constexpr ms tap_length = 50;
void tap(ms at);

// The power goes at `at`, as a board's does: the device's run stops at the
// first seam call that finds the clock there or past it (a wait that would
// pass it ends at it), the button's memory of earlier polls goes with the
// power, and settings.power_cut is called. What the device kept survives,
// and platform_kept_state() answers it at the next start. A press held
// across the cut stays held: the holds are the world's, not the board's. The
// safe starts again at the cut's instant, and a button down then (a hold
// that ends after the cut, or begins at it) is a press the first poll sees,
// even once let go; one let go at the cut or before is forgotten.
void cut_power_at(ms at);

// What the device kept last (platform_keep()); {} after reset().
platform_kept kept();

ms now();
std::int64_t now_us();
void advance(ms by);

int clock_readings();
// Calls of platform_button_query().
int button_queries();
const std::string& output();
const std::vector<status>& timeline();
std::vector<status> timeline_between(ms from, ms to);

// Spans of time over which the button was polled: consecutive polls less than
// a millisecond apart are one span.
struct span {
    ms from;
    ms to;
};
const std::vector<span>& poll_spans();
bool polled_between(ms from, ms to);

}  // namespace vp
