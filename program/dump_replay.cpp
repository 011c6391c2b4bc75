#include "program/dump_replay.h"

#include <algorithm>
#include <cstdlib>

static_assert(dump_latest_ms == scenario_latest_ms, "a dump plays as a scenario of the same length");

namespace {

// Where two wires part: the earlier of two edges that do not match, on the
// wire that has it, and the value it takes there.
struct parting {
    bool found = false;
    scenario_ms at = 0;
    bool in_dump = true;  // the edge is the dump's; the replay has not moved yet
    bool value = false;
    scenario_ms other_at = -1;  // where the other takes that value too, if it does
};

parting at_edge(scenario_ms at, bool in_dump, bool value, scenario_ms other_at = -1) {
    return {true, at, in_dump, value, other_at};
}

parting first_parting(const dump_wire& dump, const wire_history& replay, scenario_ms end, scenario_ms tolerance) {
    if (dump.initial != replay.initial) return at_edge(0, true, dump.initial);
    const std::vector<dump_edge>& d = dump.edges;
    const std::vector<wire_change>& r = replay.changes;
    for (std::size_t i = 0; i < d.size() || i < r.size(); ++i) {
        // Both begin alike and every edge changes the value, so the i-th
        // edges of each take the same value; only their times may part.
        if (i < d.size() && i < r.size()) {
            if (std::llabs(d[i].at_ms - r[i].at) <= tolerance) continue;
            if (d[i].at_ms < r[i].at) return at_edge(d[i].at_ms, true, d[i].value, r[i].at);
            return at_edge(r[i].at, false, r[i].value, d[i].at_ms);
        }
        if (i < d.size()) {
            if (d[i].at_ms + tolerance > end) return {};
            return at_edge(d[i].at_ms, true, d[i].value);
        }
        if (r[i].at + tolerance > end) return {};
        return at_edge(r[i].at, false, r[i].value);
    }
    return {};
}

const char* value_word(bool lamp, bool value) {
    if (lamp) return value ? "lit" : "dark";
    return value ? "closed" : "open";
}

}  // namespace

scenario_script script_of_dump(const dump_record& dump) {
    scenario_script script{};
    script.end = dump.end_ms;
    bool down = dump.button.initial;
    if (down) script.holds.push_back({0, -1});
    for (const dump_edge& e : dump.button.edges) {
        if (e.value == down) continue;
        down = e.value;
        if (down) {
            script.holds.push_back({e.at_ms, -1});
        } else {
            // A press and its release in one millisecond still press.
            script.holds.back().to = std::max(e.at_ms, script.holds.back().from + 1);
        }
    }
    if (down) script.holds.back().to = script.end + 1;
    return script;
}

std::string first_departure(const dump_record& dump, const panel_history& replay, scenario_ms tolerance_ms) {
    parting first;
    bool first_is_lamp = true;
    for (const bool lamp : {true, false}) {
        const dump_wire& wire = lamp ? dump.lamp : dump.lock;
        if (!wire.present) continue;
        const parting p = first_parting(wire, lamp ? replay.lamp : replay.lock, dump.end_ms, tolerance_ms);
        if (p.found && (!first.found || p.at < first.at)) {
            first = p;
            first_is_lamp = lamp;
        }
    }
    if (!first.found) return "";
    const char* here = first.in_dump ? " in the dump, " : " in the replay, ";
    const char* there = first.in_dump ? " in the replay" : " in the dump";
    const std::string until =
        first.other_at < 0 ? "" : " until " + scenario_seconds_text(first.other_at) + " s";
    return std::string(first_is_lamp ? "lamp " : "lock ") + value_word(first_is_lamp, first.value) + " at " +
           scenario_seconds_text(first.at) + " s" + here + value_word(first_is_lamp, !first.value) + there +
           until;
}
