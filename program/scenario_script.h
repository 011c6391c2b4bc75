// A scenario for the safe, as --play reads it: one line each, at a time in
// seconds from the start screen with up to three decimals; '#' starts a
// comment and blank lines are ignored. Events come in increasing order:
//
//   1.000 press      the button goes down
//   1.500 release    and comes up
//   3.200 tap        a press and a release 50 ms later
//   9.000 reset      the power is cut, as a board's: the safe starts again
//                    from its start screen with what it kept (the code, a
//                    penalty not served), a press held across held still
//   400.000 end      the run stops here
//
// Expectations say what the panel shows, and may stand anywhere:
//
//   12.500 expect lamp lit                the lamp after that millisecond
//   12.500 expect lock closed             the lock likewise (or open)
//   4.500 expect lamp lit until 9.500     lit from then on, unchanged, up to
//                                         (not including) 9.500
//   2.500 expect lamp blinks 2 until 4.5  lights twice from 2.500 up to 4.500
//
// Without an end the run stops a minute after the last event, or at the
// last moment an expectation names if that is later. Pure code: no OS
// header; read at start-up, so the lists may grow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Milliseconds from the start screen.
using scenario_ms = std::int64_t;

// How long a tap holds the button down.
inline constexpr scenario_ms scenario_tap_ms = 50;
// How long a run goes on after the last event when no end is given.
inline constexpr scenario_ms scenario_run_on_ms = 60'000;
// The latest time a scenario may name: a million seconds (eleven and a half
// days) plays in seconds, and no entry needs more.
inline constexpr scenario_ms scenario_latest_ms = 1'000'000'000;

// The most a scenario may hold: a million taps with comments fit in half of
// it, and a file without end (/dev/zero) stops being read here.
inline constexpr std::size_t scenario_max_bytes = 32 * 1024 * 1024;
// The most blinks an expectation may count, so that the count's digits stay
// few; no entry comes near it.
inline constexpr std::int64_t scenario_max_blinks = 1'000'000;

// A line's number: wider than the lines any text of scenario_max_bytes has.
using scenario_line = std::int64_t;

// The button down from `from` up to, not including, `to`.
struct scenario_hold {
    scenario_ms from;
    scenario_ms to;
};

enum class scenario_wire { lamp, lock };

// What one expect line says. A state holds at `from`, after that
// millisecond's changes; a held state also throughout up to `until`; blinks
// counts the times the lamp lights from `from` up to `until`.
struct scenario_expectation {
    enum class kind { state, held, blinks };
    scenario_line line = 0;
    kind what = kind::state;
    scenario_wire wire = scenario_wire::lamp;
    bool value = false;  // lit or closed: for a state and a held state
    std::int64_t blinks = 0;
    scenario_ms from = 0;
    scenario_ms until = 0;  // for held and blinks; `from` for a state
};

// A power cut, and the line that asks for it.
struct scenario_reset {
    scenario_ms at;
    scenario_line line;
};

struct scenario_script {
    std::vector<scenario_hold> holds;
    std::vector<scenario_reset> resets;  // in time order
    std::vector<scenario_expectation> expectations;  // in the order of the file
    // A button pressed and never released stays down until after the end.
    scenario_ms end;
};

// Line 0 for the whole text: one too large.
struct scenario_fault {
    scenario_line line;
    std::string what;
};

// Reads a whole scenario. False, with the first fault found, when the text is
// larger than scenario_max_bytes, a line does not parse, an event's time does
// not move forward, the button is pressed while pressed or released while
// released, an event follows the end, or an expectation looks past it. What
// the fault quotes of the text has its unprintable bytes escaped and is cut
// short, so that it is safe to print on a terminal.
bool read_scenario(std::string_view text, scenario_script& script, scenario_fault& fault);

// "12.500": a time as the scenario and the messages write it.
std::string scenario_seconds_text(scenario_ms at);
