#include "explore/shrink.h"

#include <vector>

namespace {

// Enough to shrink a run of a few dozen holds to its core.
constexpr int most_rounds = 8;

bool fails(const trial& t) { return check_trial(t, nullptr).failed(); }

// The end as early as the failure allows: a binary search, since a run cut
// earlier fails no later than the same run cut later (the first difference
// or broken promise stays where it was, or the run no longer reaches it).
bool shrink_end(trial& t) {
    std::int64_t good = t.end_ms;  // fails
    std::int64_t low = t.holds.empty() ? 0 : t.holds.back().to_ms;
    if (low >= good) return false;
    while (good - low > 1) {
        trial probe = t;
        probe.end_ms = low + (good - low) / 2;
        if (fails(probe)) {
            good = probe.end_ms;
        } else {
            low = probe.end_ms;
        }
    }
    const bool smaller = good < t.end_ms;
    t.end_ms = good;
    return smaller;
}

// Drops holds in chunks, halving the chunk down to one hold (delta debugging).
bool drop_holds(trial& t) {
    bool smaller = false;
    for (std::size_t chunk = t.holds.size(); chunk >= 1; chunk /= 2) {
        for (std::size_t at = 0; at < t.holds.size();) {
            trial probe = t;
            const std::size_t n = std::min(chunk, probe.holds.size() - at);
            probe.holds.erase(probe.holds.begin() + static_cast<std::ptrdiff_t>(at),
                              probe.holds.begin() + static_cast<std::ptrdiff_t>(at + n));
            if (fails(probe)) {
                t = probe;
                smaller = true;
            } else {
                at += n;
            }
        }
    }
    return smaller;
}

// Makes each hold as short as it can be while the run still fails.
bool shorten_holds(trial& t) {
    bool smaller = false;
    for (std::size_t i = 0; i < t.holds.size(); ++i) {
        for (const std::int64_t length : {std::int64_t{1}, std::int64_t{50}}) {
            if (t.holds[i].to_ms - t.holds[i].from_ms <= length) break;
            trial probe = t;
            probe.holds[i].to_ms = probe.holds[i].from_ms + length;
            if (fails(probe)) {
                t = probe;
                smaller = true;
                break;
            }
        }
    }
    return smaller;
}

// One wire's expect lines: after each millisecond in which it changed, its
// value held up to the next such millisecond; a flash that lit and went out
// within one millisecond as a count of blinks there.
void expect_wire(std::string& out, const std::vector<model_change>& changes, bool lamp, std::int64_t end) {
    const char* wire = lamp ? "lamp" : "lock";
    auto value = [&](const model_change& c) { return lamp ? c.lamp_lit : c.lock_closed; };
    auto word = [&](bool v) { return lamp ? (v ? "lit" : "dark") : (v ? "closed" : "open"); };
    std::vector<std::size_t> at;  // the last change of each millisecond in which the wire changed
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const bool changed = i == 0 || value(changes[i]) != value(changes[i - 1]);
        if (!changed) continue;
        if (!at.empty() && changes[at.back()].at_ms == changes[i].at_ms) {
            at.back() = i;
        } else {
            at.push_back(i);
        }
    }
    for (std::size_t k = 0; k < at.size(); ++k) {
        const std::int64_t from = changes[at[k]].at_ms;
        const std::int64_t until = k + 1 < at.size() ? changes[at[k + 1]].at_ms : end;
        const bool v = value(changes[at[k]]);
        if (until > from) {
            out += seconds_text(from) + " expect " + wire + " " + word(v) + " until " + seconds_text(until) + "\n";
        } else {
            out += seconds_text(from) + " expect " + wire + " " + word(v) + "\n";
        }
        if (!lamp || from >= end) continue;
        int lit = 0;
        for (std::size_t i = 0; i < changes.size(); ++i)
            if (changes[i].at_ms == from && changes[i].lamp_lit && (i == 0 || !changes[i - 1].lamp_lit)) ++lit;
        if (lit > 0 && (!v || lit > 1))
            out += seconds_text(from) + " expect lamp blinks " + std::to_string(lit) + " until " + seconds_text(from + 1) + "\n";
    }
}

}  // namespace

trial shrink(const trial& failing) {
    trial t = failing;
    if (t.first_tick != 0) {
        trial probe = t;
        probe.first_tick = 0;
        if (fails(probe)) t = probe;
    }
    for (int round = 0; round < most_rounds; ++round) {
        bool smaller = shrink_end(t);
        // Holds that begin after the end are no part of the run.
        while (!t.holds.empty() && t.holds.back().from_ms >= t.end_ms) t.holds.pop_back();
        smaller = drop_holds(t) || smaller;
        smaller = shorten_holds(t) || smaller;
        if (!smaller) break;
    }
    return t;
}

std::string scenario_text(const trial& t, const std::string& heading) {
    std::string out;
    std::size_t line_start = 0;
    while (line_start < heading.size()) {
        std::size_t line_end = heading.find('\n', line_start);
        if (line_end == std::string::npos) line_end = heading.size();
        out += "# " + heading.substr(line_start, line_end - line_start) + "\n";
        line_start = line_end + 1;
    }
    // Presses, releases and power cuts in time order; none shares an instant.
    std::size_t next_cut = 0;
    auto cuts_before = [&](std::int64_t at) {
        for (; next_cut < t.cuts.size() && t.cuts[next_cut] < at && t.cuts[next_cut] < t.end_ms; ++next_cut)
            out += seconds_text(t.cuts[next_cut]) + " reset\n";
    };
    for (const model_hold& h : t.holds) {
        if (h.to_ms <= h.from_ms) continue;
        cuts_before(h.from_ms);
        out += seconds_text(h.from_ms) + " press\n";
        if (h.to_ms > t.end_ms) continue;
        cuts_before(h.to_ms);
        out += seconds_text(h.to_ms) + " release\n";
    }
    cuts_before(t.end_ms);
    // A millisecond past the run's own end, so that expectations reach over
    // a flash in its last millisecond.
    trial played = t;
    played.end_ms = t.end_ms + 1;
    std::erase_if(played.cuts, [&](std::int64_t cut) { return cut >= t.end_ms; });
    out += seconds_text(played.end_ms) + " end\n";
    const std::vector<model_change> changes = model_changes(played, nullptr);
    out += "# What the rules say the panel shows.\n";
    expect_wire(out, changes, true, played.end_ms);
    expect_wire(out, changes, false, played.end_ms);
    return out;
}
