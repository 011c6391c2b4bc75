// What a played scenario's panel showed, held against what its expect lines
// say. Pure code: no OS header.
#pragma once

#include <string>
#include <vector>

#include "program/scenario_script.h"

// One wire of the panel from the start screen on: its value there, then each
// change in order. A change and its undoing within one millisecond are both
// kept, since the lamp does flash so.
struct wire_change {
    scenario_ms at;
    bool value;
};

struct wire_history {
    bool initial = false;
    std::vector<wire_change> changes;
};

struct panel_history {
    wire_history lamp;  // true: lit
    wire_history lock;  // true: closed
};

// Adds a change at `at`, no earlier than the last; one that changes nothing
// is not kept.
void note_change(wire_history& wire, scenario_ms at, bool value);

// "" when the panel met the expectation; else what it showed instead, as
// "expected lamp lit at 12.500 s, was dark (dark since 12.300 s)".
std::string unmet_expectation(const scenario_expectation& expected, const panel_history& shown);
