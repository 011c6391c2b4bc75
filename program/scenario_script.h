// A scenario for the safe, as --play reads it: one event a line, at a time in
// seconds from the start screen with up to three decimals, in increasing
// order; '#' starts a comment and blank lines are ignored.
//
//   1.000 press      the button goes down
//   1.500 release    and comes up
//   3.200 tap        a press and a release 50 ms later
//   400.000 end      the run stops here
//
// Without an end the run stops a minute after the last event. Pure code:
// no OS header; read at start-up, so the lists may grow.
#pragma once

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

// The button down from `from` up to, not including, `to`.
struct scenario_hold {
    scenario_ms from;
    scenario_ms to;
};

struct scenario_script {
    std::vector<scenario_hold> holds;
    // A button pressed and never released stays down until after the end.
    scenario_ms end;
};

struct scenario_fault {
    int line;
    std::string what;
};

// Reads a whole scenario. False, with the first fault found, when a line does
// not parse, a time does not move forward, the button is pressed while
// pressed or released while released, or an event follows the end.
bool read_scenario(std::string_view text, scenario_script& script, scenario_fault& fault);
