#include "explore/shrink.h"

#include <algorithm>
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
    if (!t.cuts.empty()) low = std::max(low, t.cuts.back());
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

// The run without the items (holds first, then cuts) from `at` for `n`.
trial without(const trial& t, std::size_t at, std::size_t n) {
    trial probe = t;
    const std::size_t holds = t.holds.size();
    for (std::size_t i = at + n; i-- > at;) {
        if (i < holds) {
            probe.holds.erase(probe.holds.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            probe.cuts.erase(probe.cuts.begin() + static_cast<std::ptrdiff_t>(i - holds));
        }
    }
    return probe;
}

// Drops holds and cuts in chunks, halving the chunk down to one (delta
// debugging): a chunk that is not needed goes in one probe.
bool drop_items(trial& t) {
    bool smaller = false;
    for (std::size_t chunk = t.holds.size() + t.cuts.size(); chunk >= 1; chunk /= 2) {
        for (std::size_t at = 0; at < t.holds.size() + t.cuts.size();) {
            const std::size_t n = std::min(chunk, t.holds.size() + t.cuts.size() - at);
            const trial probe = without(t, at, n);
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

// Where each hold begins from the start of the entry it falls in, or -1.
std::vector<std::int64_t> places_in_entries(const trial& t) {
    std::vector<model_event> events;
    model_changes(t, &events);
    std::vector<std::int64_t> starts;
    for (const model_event& e : events)
        if (e.kind == model_event_kind::entry_started) starts.push_back(e.at_ms);
    std::vector<std::int64_t> places;
    for (const model_hold& h : t.holds) {
        const auto after = std::upper_bound(starts.begin(), starts.end(), h.from_ms);
        places.push_back(after == starts.begin() ? -1 : h.from_ms - *(after - 1));
    }
    return places;
}

// The run without the holds at the given places in their entries; with
// keep_last, the last hold at each of those places stays.
trial without_places(const trial& t, const std::vector<std::int64_t>& places, std::int64_t a, std::int64_t b,
                     bool keep_last) {
    trial probe = t;
    probe.holds.clear();
    for (std::size_t j = 0; j < places.size(); ++j) {
        const bool at_place = places[j] == a || places[j] == b;
        const bool last = std::find(places.begin() + static_cast<std::ptrdiff_t>(j) + 1, places.end(), places[j]) ==
                          places.end();
        if (!at_place || (keep_last && last)) probe.holds.push_back(t.holds[j]);
    }
    return probe;
}

// Drops together the presses at one place in different entries: a code typed
// twice to register it and again to unlock loses a press only from all three
// at once, which dropping one at a time never finds. Presses moved as early
// as they go line up across entries. Also from every entry but the last, for
// a last entry that must differ from the code (a back door); and two places
// at once when one will not do (a code of 600 goes to 400 where 500 is the
// one entered last).
bool drop_alike_presses(trial& t) {
    bool smaller = false;
    for (bool dropped = true; dropped;) {
        dropped = false;
        const std::vector<std::int64_t> places = places_in_entries(t);
        std::vector<std::int64_t> shared;
        for (const std::int64_t place : places)
            if (place >= 0 && std::count(places.begin(), places.end(), place) >= 2 &&
                std::find(shared.begin(), shared.end(), place) == shared.end())
                shared.push_back(place);
        const auto try_drop = [&](std::size_t a, std::size_t b, bool keep_last) {
            if (dropped) return;
            const trial probe = without_places(t, places, shared[a], shared[b], keep_last);
            if (probe.holds.size() < t.holds.size() && fails(probe)) {
                t = probe;
                smaller = dropped = true;
            }
        };
        // Each place alone first, then two places at once.
        for (const bool keep_last : {false, true})
            for (std::size_t a = 0; a < shared.size(); ++a) try_drop(a, a, keep_last);
        for (const bool keep_last : {false, true})
            for (std::size_t a = 0; a < shared.size(); ++a)
                for (std::size_t b = a + 1; b < shared.size(); ++b) try_drop(a, b, keep_last);
    }
    return smaller;
}

// Holds in order at least a millisecond apart, and no two presses, releases
// or cuts on one millisecond, as a scenario must have them.
bool well_formed(const trial& t) {
    std::vector<std::int64_t> instants;
    for (std::size_t i = 0; i < t.holds.size(); ++i) {
        if (t.holds[i].to_ms <= t.holds[i].from_ms || t.holds[i].from_ms < 0) return false;
        if (i > 0 && t.holds[i].from_ms <= t.holds[i - 1].to_ms) return false;
        instants.push_back(t.holds[i].from_ms);
        instants.push_back(t.holds[i].to_ms);
    }
    instants.insert(instants.end(), t.cuts.begin(), t.cuts.end());
    std::sort(instants.begin(), instants.end());
    return std::adjacent_find(instants.begin(), instants.end()) == instants.end();
}

// Moves a value as early as the run still fails, between low and where it is:
// a binary search whose every step is a failing run, then single steps back.
template <typename place>
bool move_earlier(trial& t, std::int64_t low, std::int64_t at, place put) {
    std::int64_t good = at;
    while (good - low > 1) {
        const std::int64_t mid = low + (good - low) / 2;
        trial probe = t;
        put(probe, mid);
        if (well_formed(probe) && fails(probe)) {
            good = mid;
        } else {
            low = mid;
        }
    }
    if (good == at) return false;
    put(t, good);
    return true;
}

// Each hold as early as still fails, keeping its length and its place after
// the one before; then each cut, after the cut before.
bool move_items_earlier(trial& t) {
    bool smaller = false;
    for (std::size_t i = 0; i < t.holds.size(); ++i) {
        const std::int64_t length = t.holds[i].to_ms - t.holds[i].from_ms;
        const std::int64_t low = i == 0 ? -1 : t.holds[i - 1].to_ms;
        smaller = move_earlier(t, low, t.holds[i].from_ms,
                               [&](trial& p, std::int64_t from) { p.holds[i] = {from, from + length}; }) ||
                  smaller;
    }
    for (std::size_t i = 0; i < t.cuts.size(); ++i) {
        const std::int64_t low = i == 0 ? -1 : t.cuts[i - 1];
        smaller = move_earlier(t, low, t.cuts[i], [&](trial& p, std::int64_t at) { p.cuts[i] = at; }) || smaller;
    }
    return smaller;
}

// Moves everything from hold i on (its holds, and the cuts after its press)
// earlier by one amount, as early as the run still fails: an attempt that
// came after a detour (a wrong code and its penalty) comes straight after
// what it needs, where moving one hold at a time would leave it in place.
bool move_tails_earlier(trial& t) {
    bool smaller = false;
    for (std::size_t i = 1; i < t.holds.size(); ++i) {
        const std::int64_t from = t.holds[i].from_ms;
        const std::int64_t room = from - t.holds[i - 1].to_ms - 1;
        if (room <= 0) continue;
        const auto shift = [&](trial& p, std::int64_t by) {
            for (std::size_t j = i; j < p.holds.size(); ++j) {
                p.holds[j].from_ms = t.holds[j].from_ms - by;
                p.holds[j].to_ms = t.holds[j].to_ms - by;
            }
            for (std::size_t k = 0; k < p.cuts.size(); ++k)
                if (t.cuts[k] > from) p.cuts[k] = t.cuts[k] - by;
            p.end_ms = t.end_ms - by;
        };
        // By how much, as a place for the hold: from - room (furthest) to from (not moved).
        std::int64_t good = 0;
        std::int64_t bad = room + 1;
        while (bad - good > 1) {
            const std::int64_t by = good + (bad - good) / 2;
            trial probe = t;
            shift(probe, by);
            if (well_formed(probe) && fails(probe)) {
                good = by;
            } else {
                bad = by;
            }
        }
        if (good == 0) continue;
        trial moved = t;
        shift(moved, good);
        t = moved;
        smaller = true;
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
            if (well_formed(probe) && fails(probe)) {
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
// within one millisecond as a count of blinks there. With a departure (at or
// after 0), only the lines that reach it: the value that led to it and the
// one from it.
void expect_wire(std::string& out, const std::vector<model_change>& changes, bool lamp, std::int64_t end,
                 std::int64_t departure) {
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
        if (departure >= 0 && (departure < from || departure > until)) continue;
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
        // Holds and cuts that come at or after the end are no part of the run.
        while (!t.holds.empty() && t.holds.back().from_ms >= t.end_ms) t.holds.pop_back();
        while (!t.cuts.empty() && t.cuts.back() >= t.end_ms) t.cuts.pop_back();
        smaller = drop_items(t) || smaller;
        smaller = move_tails_earlier(t) || smaller;
        smaller = move_items_earlier(t) || smaller;
        smaller = drop_alike_presses(t) || smaller;
        smaller = shorten_holds(t) || smaller;
        if (!smaller) break;
    }
    shrink_end(t);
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
    const std::int64_t departure = first_departure_ms(played);
    out += departure < 0 ? "# What the rules say the panel shows.\n"
                         : "# What the rules say the panel shows where the safe parts from them.\n";
    expect_wire(out, changes, true, played.end_ms, departure);
    expect_wire(out, changes, false, played.end_ms, departure);
    return out;
}
