/*
 * Records how each panel wire changed during a run and checks one expect line of a scenario
 * against that record. note_change keeps each wire's changes in time order with no repeated value,
 * so first_after can find by binary search the first change strictly after a moment. The value at
 * a moment is the change just before it, or the initial value, held since 0. Each kind of
 * expectation (state, held, blinks) builds its own message from that, and an empty string means it
 * was met.
 */
#include "program/scenario_check.h"

#include <algorithm>
#include <iterator>

namespace {

// How many of the times the lamp lit a failed blink count lists.
constexpr std::size_t listed_blinks = 10;

std::string at_text(scenario_ms at) { return scenario_seconds_text(at) + " s"; }

const char* value_word(scenario_wire wire, bool value) {
    if (wire == scenario_wire::lamp) return value ? "lit" : "dark";
    return value ? "closed" : "open";
}

const char* wire_word(scenario_wire wire) { return wire == scenario_wire::lamp ? "lamp" : "lock"; }

// The first change after `at`; changes before it made the value at `at`.
std::vector<wire_change>::const_iterator first_after(const wire_history& wire, scenario_ms at) {
    // upper_bound means a change at exactly `at` counts as already made. With lamp changes lit at
    // 1000 and dark at 1200, the value at 1000 is lit and the change found is the one at 1200. The
    // search needs the changes sorted, which note_change's order keeps.
    return std::upper_bound(wire.changes.begin(), wire.changes.end(), at,
                            [](scenario_ms t, const wire_change& c) { return t < c.at; });
}

struct value_at {
    bool value;
    scenario_ms since;
};

value_at after_changes_of(const wire_history& wire, scenario_ms at) {
    const auto after = first_after(wire, at);
    // With no change at or before `at`, the value is the start screen's own, held since 0.
    if (after == wire.changes.begin()) return {wire.initial, 0};
    return {std::prev(after)->value, std::prev(after)->at};
}

// "was dark (dark since 12.300 s)", or with `at` "was dark at 4.500 s (...)".
std::string was(scenario_wire wire, const value_at& v, const std::string& at = "") {
    const char* word = value_word(wire, v.value);
    return std::string("was ") + word + at + " (" + word + " since " + at_text(v.since) + ")";
}

std::string unmet_state(const scenario_expectation& e, const wire_history& wire) {
    const value_at v = after_changes_of(wire, e.from);
    if (v.value == e.value) return "";
    return std::string("expected ") + wire_word(e.wire) + " " + value_word(e.wire, e.value) + " at " +
           at_text(e.from) + ", " + was(e.wire, v);
}

std::string unmet_held(const scenario_expectation& e, const wire_history& wire) {
    const std::string expected = std::string("expected ") + wire_word(e.wire) + " " +
                                 value_word(e.wire, e.value) + " from " + at_text(e.from) + " until " +
                                 at_text(e.until) + ", ";
    const value_at v = after_changes_of(wire, e.from);
    if (v.value != e.value) return expected + was(e.wire, v, " at " + at_text(e.from));
    // Kept changes alternate, so the first change after from leaves the expected value. One
    // landing exactly at until ends the span and is allowed.
    const auto next = first_after(wire, e.from);
    if (next == wire.changes.end() || next->at >= e.until) return "";
    return expected + "was " + value_word(e.wire, next->value) + " at " + at_text(next->at);
}

std::string unmet_blinks(const scenario_expectation& e, const wire_history& lamp) {
    std::vector<scenario_ms> lit;
    // Only lit edges with from <= at < until are counted, so an edge at until does not count. A
    // lamp already lit at from and staying lit adds no blink.
    const auto first = std::lower_bound(lamp.changes.begin(), lamp.changes.end(), e.from,
                                        [](const wire_change& c, scenario_ms t) { return c.at < t; });
    for (auto c = first; c != lamp.changes.end() && c->at < e.until; ++c)
        if (c->value) lit.push_back(c->at);
    if (static_cast<std::int64_t>(lit.size()) == e.blinks) return "";
    std::string out = "expected lamp blinks " + std::to_string(e.blinks) + " from " + at_text(e.from) +
                      " until " + at_text(e.until) + ", blinked " + std::to_string(lit.size());
    if (lit.empty()) return out;
    out += " (lit at ";
    // At most listed_blinks times are listed; ", ... s)" marks that more were lit.
    for (std::size_t i = 0; i < lit.size() && i < listed_blinks; ++i)
        out += (i == 0 ? "" : ", ") + scenario_seconds_text(lit[i]);
    return out + (lit.size() > listed_blinks ? ", ... s)" : " s)");
}

}  // namespace

void note_change(wire_history& wire, scenario_ms at, bool value) {
    // The value is compared with the last kept one, so a repeated report of one value adds nothing
    // and the kept changes alternate.
    const bool now = wire.changes.empty() ? wire.initial : wire.changes.back().value;
    if (value != now) wire.changes.push_back({at, value});
}

std::string unmet_expectation(const scenario_expectation& expected, const panel_history& shown) {
    const wire_history& wire = expected.wire == scenario_wire::lamp ? shown.lamp : shown.lock;
    switch (expected.what) {
        case scenario_expectation::kind::state:
            return unmet_state(expected, wire);
        case scenario_expectation::kind::held:
            return unmet_held(expected, wire);
        case scenario_expectation::kind::blinks:
            return unmet_blinks(expected, wire);
    }
    // Reached only when what holds a value that none of the cases names.
    return "";
}
