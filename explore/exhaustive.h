// Every registered code against every entered code, and every position of a
// malformed digit in every kind of entry.
#pragma once

#include <cstdint>
#include <string>

#include "explore/trial.h"

// How many runs the exhaustive check has: one per registered code, then one
// per kind of entry and position of its malformed digit.
int exhaustive_runs();

// Run i of the exhaustive check. For a registered code, the run registers it
// and then enters every code from 0 to 999 in turn, each after the penalty or
// the relock of the one before.
// opens_at, when not nullptr, takes when the lock must open (-1: never).
trial exhaustive_trial(int i, std::int64_t* opens_at);

// What run i broke beyond what check_trial sees: the lock must open after the
// entry of the registered code and after no other. Empty when it held.
std::string exhaustive_check(const trial& t, std::int64_t opens_at);
