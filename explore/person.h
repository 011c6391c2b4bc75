// One simulated person, drawn from a seed: who they are (an owner, one who
// mistypes, an attacker) and which awkward habits they have, switched on at
// random per seed so that each run stresses a few things hard (swarm testing).
#pragma once

#include <cstdint>
#include <string>

#include "explore/trial.h"

enum habit : unsigned {
    habit_owner_unlocks = 1u << 0,      // unlocks with the code registered
    habit_reregisters = 1u << 1,        // registers a new code while open after an unlock
    habit_clears = 1u << 2,             // enters 0 while open
    habit_mistypes = 1u << 3,           // a wrong digit, a confirmation that differs
    habit_malformed = 1u << 4,          // ten presses or more in a digit
    habit_attacks = 1u << 5,            // tries codes in order while closed
    habit_window_edges = 1u << 6,       // presses exactly on a window's edges, and 1 ms either side
    habit_poll_edges = 1u << 7,         // presses and releases exactly on the loop's poll, and 1 ms either side
    habit_long_holds = 1u << 8,         // holds across prompts, windows and polls
    habit_taps_in_pauses = 1u << 9,     // taps during prompts and pauses of an entry
    habit_taps_in_signals = 1u << 10,   // taps during the acknowledgement and the error signal
    habit_taps_in_penalty = 1u << 11,   // taps during the penalty
    habit_idles_for_hours = 1u << 12,   // leaves the safe alone for hours
    habit_starts_near_wrap = 1u << 13,  // the tick count wraps during the run
    habit_cuts_power = 1u << 14,        // cuts the power, in any phase, the button up or down
};
inline constexpr int habit_count = 15;

// The person of a seed, as a run to play. The same seed gives the same run
// on every machine.
trial person_of_seed(std::uint64_t seed, unsigned* habits = nullptr);

// "owner_unlocks, clears", for a scenario's heading.
std::string habit_names(unsigned habits);
