// A scenario that read well, played on the virtual platform: the safe from
// its start screen to the scenario's end, its panel told as the timeline
// prints it and, when asked, dumped as a waveform. No OS header and no file:
// play.cpp reads and writes those.
#pragma once

#include "program/scenario_check.h"
#include "program/scenario_script.h"
#include "waveform/vcd.h"

// Told of the panel at the start screen and at each change after it.
using panel_sink = void (*)(scenario_ms at, bool lamp_lit, bool lock_closed);

// Plays script to its end. dump, when not nullptr, takes the waveform's text,
// headed with version: its definitions before panel hears of the start. Returns what the panel showed, for the expectations.
panel_history run_scenario(const scenario_script& script, panel_sink panel, vcd_sink dump,
                           const char* version);

// Told of the panel at the start and at each change after it, as it is
// shown and before the run goes on: a replay places its presses so.
using panel_follower = void (*)(scenario_ms at, bool lamp_lit, bool lock_closed);

// As run_scenario, for a player that places the presses as the run goes:
// follow may add holds to script with scenario_run_press and
// scenario_run_release, and power cuts with scenario_run_cut, from the moment
// it is told of on, and move script.end, no earlier than that moment. A hold begun is down until its
// release is given, or past the end.
panel_history run_followed(scenario_script& script, panel_sink panel, vcd_sink dump, const char* version,
                           panel_follower follow);
void scenario_run_press(scenario_ms from);
void scenario_run_release(scenario_ms to);
// The power is cut at `at`, as a scenario's reset cuts it.
void scenario_run_cut(scenario_ms at);
