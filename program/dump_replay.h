// A dump of a real run played again: its button wire is pressed on the safe
// in virtual time, and its lamp and lock wires are held against what the
// replay showed. Pure code: no OS header; play.cpp reads the file.
//
// The replay follows the dump's clock. A real run's pauses end late (the
// system wakes the program when it can) and the lateness adds up, while
// virtual pauses are exact; so every press keeps its place after the last
// lamp or lock edge before it in the dump, from where that edge fell in the
// replay (the k-th edge of a wire in the one is the k-th in the other), and
// every edge is held against the dump by its delay since the edge before it,
// not by its time from the start.
#pragma once

#include <string>

#include "program/scenario_check.h"
#include "program/scenario_run.h"
#include "program/scenario_script.h"
#include "waveform/dump_reader.h"

// How far an edge's delay since the one before it may stand from the dump's
// by default: a real run's wake-ups come late by a millisecond or so. A dump
// played in virtual time has no lateness at all, and replays exactly.
inline constexpr scenario_ms replay_tolerance_ms = 2;
// The tolerance a dump is held to unless told otherwise: 0 in virtual time.
scenario_ms replay_default_tolerance_ms(const dump_record& dump);
// A real pause ends late, never early: the dump's delay may exceed the
// replay's by as much again for each pause it may hold (one a second, begun),
// as much as a busy machine keeps the program waiting for the processor...
inline constexpr scenario_ms replay_pause_ms = 1000;
inline constexpr scenario_ms replay_lateness_per_pause_ms = 25;
// ...but never by half a poll: an edge later than that cannot be told from
// one a poll later, which is a departure.
inline constexpr scenario_ms replay_lateness_most_ms = replay_pause_ms / 2;
// The start screen shows the lock closed until the safe shows it open, in one
// go: no real run takes this long to draw it, and no run locks and opens the
// safe this soon (locking takes a registration's entries of seconds).
inline constexpr scenario_ms start_screen_longest_ms = 100;

// The presses, releases and power cuts of the dump at its own times, to its
// end.
scenario_script script_of_dump(const dump_record& dump);

// Plays the dump's presses and power cuts on the safe, each placed as the
// replay reaches the edge before it, to the dump's end as the replay's clock
// reaches it; played takes the holds as placed and that end. panel, dump and
// version as run_scenario takes them.
panel_history replay_run(const dump_record& dump, scenario_script& played, panel_sink panel, vcd_sink vcd,
                         const char* version);

// "" when every edge of the dump's lamp and lock has its partner in the
// replay, each delay since the edge before it matching the dump's within
// tolerance_ms (and, in a real run's dump, the pauses' lateness, which only
// makes the dump's longer), and the replay has no edge the dump has not;
// else the first place they part, as "lamp lit at 12.345 s in the dump, dark in the replay", with
// " until 12.445 s" where the other takes that value too. An edge within
// tolerance_ms of either's end needs no partner: the other may fall after it.
std::string first_departure(const dump_record& dump, const panel_history& replay, scenario_ms tolerance_ms);
