// A run's presses and releases written as a scenario that --play plays:
// what a live run saves (--save-scenario), what the page saves, and what a
// dump's button wire says.
//
// Pure code. The line writers are also safe in a signal handler (no heap, no
// stdio, no lock), since a run's last lines are written on its way out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "waveform/dump_reader.h"

enum class scenario_event { press, release, end };

// The longest line scenario_event_text() writes.
inline constexpr std::size_t scenario_event_max = 32;

// "12.345 press\n" into out, which holds scenario_event_max bytes; returns
// the line's length. The time is milliseconds from the start screen; one
// below zero counts as zero.
std::size_t scenario_event_text(std::int64_t at_ms, scenario_event what, char* out);

// The comment that heads a saved scenario, naming the program that saved
// it, into out (cut to capacity, always ended by a line feed when capacity
// allows); returns its length.
std::size_t scenario_head_text(const char* version, char* out, std::size_t capacity);

// A whole scenario: the button down at the start or not, then its edges in
// order (each a change of value), and the end of the run. A scenario's
// events come each in a later millisecond than the one before, so an edge
// that does not is moved to the millisecond after it, as the dump of a run
// shows a press and its release taken together; the end likewise.
std::string scenario_of_run(bool down_at_start, const std::vector<dump_edge>& button, std::int64_t end_ms,
                            const char* version);
