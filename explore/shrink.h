// A failing run made small, and written as a scenario that --play plays and
// that fails where the device parts from the rules.
#pragma once

#include <cstdint>
#include <string>

#include "explore/trial.h"

// The smallest run found that still fails: fewer holds, shorter holds, an
// earlier end, the tick count from 0 where the failure does not need the
// wrap. Each step keeps the run failing, so the result fails too.
trial shrink(const trial& failing);

// The run as a scenario: its presses and releases, its end, and what the
// model says the panel shows, as expect lines. heading is written as
// comments first.
std::string scenario_text(const trial& t, const std::string& heading);
