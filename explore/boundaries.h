// Every transition of the model's phases, with one press or one release at
// each instant around the deadline it depends on: a millisecond before, at,
// a millisecond after, and one instant inside the phase. The device sees
// whole milliseconds and acts only on the order of the button's edges and
// its deadlines, so these instants stand for every other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "explore/trial.h"

// What is placed at the instant: the button going down (and staying down),
// coming up, or the power going (the button staying as it is).
enum class boundary_edge : int { press, release, cut };
inline constexpr int boundary_edges = 3;

enum class boundary_instant : int { inside, before, at, after, after_lit, inside_lit };

struct boundary_pair {
    int transition;  // index into boundary_transition_name()
    boundary_edge edge;
    boundary_instant instant;
};

// Reads the ways through the model that reach each transition; once, before
// the jobs fork, so that each of them has it.
void boundary_prepare();

// How many transitions there are, and each one's name ("pass, closed").
int boundary_transitions();
const std::string& boundary_transition_name(int i);

// The pairs that exist for transition i.
std::vector<boundary_pair> boundary_pairs(int i);
std::string boundary_pair_name(const boundary_pair& p);

// The run for a pair: the holds of a way through the model that reach the
// transition, up to the instant, then the edge, then nothing until the safe
// has settled; at, when not nullptr, takes the instant. False when no way
// reaches it.
bool boundary_run(const boundary_pair& p, trial& t, std::int64_t* at);

// The runs that follow a pair's run with a tap of a millisecond inside each
// phase it goes through after the instant, while the button is up: what the
// edge left in the safe's memory (a code, a penalty, a countdown) shows in
// how the safe answers the next press.
void boundary_probes(const trial& after, std::int64_t at, std::vector<trial>& probes);

// Phases the ways went through that are no transition of the list: a fault
// in this checker, which the check reports.
const std::vector<std::string>& boundary_unlisted();
