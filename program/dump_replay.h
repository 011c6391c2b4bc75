// A dump of a real run played again: its button wire becomes the script the
// player plays, and its lamp and lock wires are held against what the replay
// showed. Pure code: no OS header; play.cpp reads the file.
#pragma once

#include <string>

#include "program/scenario_check.h"
#include "program/scenario_script.h"
#include "waveform/dump_reader.h"

// How far an edge of the replay may stand from the dump's by default: a real
// run's wake-ups come late by a millisecond or so.
inline constexpr scenario_ms replay_tolerance_ms = 2;

// The presses and releases of the dump, to its end.
scenario_script script_of_dump(const dump_record& dump);

// "" when every edge of the dump's lamp and lock has one in the replay
// within tolerance_ms, and the replay has none the dump has not; else the
// first place they part, as "lamp lit at 12.345 s in the dump, dark in the
// replay", with " until 12.445 s" where the replay lights it too. Edges within tolerance_ms of the dump's end need no partner: the
// other may fall after it.
std::string first_departure(const dump_record& dump, const panel_history& replay, scenario_ms tolerance_ms);
