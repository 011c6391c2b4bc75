#include "program/dump_replay.h"

#include <algorithm>
#include <vector>

static_assert(dump_latest_ms == scenario_latest_ms, "a dump plays as a scenario of the same length");

namespace {

// One lamp or lock edge of the dump, the n-th of its wire.
struct panel_edge {
    scenario_ms at;
    bool lamp;
    std::size_t n;
};

// The start screen shows the lock closed for no time at all in virtual time,
// which the replay's timeline leaves out, but for some milliseconds of a real
// run's dump. Those two edges, within the time the start screen takes and
// before anything else moved, are the start screen's.
std::size_t start_screen_edges(const dump_record& dump) {
    const std::vector<dump_edge>& lock = dump.lock.edges;
    if (dump.lock.initial || lock.size() < 2 || !lock[0].value || lock[1].value) return 0;
    const scenario_ms shown = lock[1].at_ms;
    if (shown > start_screen_longest_ms) return 0;
    for (const dump_wire* other : {&dump.button, &dump.lamp})
        if (other->initial || (!other->edges.empty() && other->edges.front().at_ms < shown)) return 0;
    return 2;
}

// The lamp's and the lock's edges as the replay matches them: the lock's
// after the start screen's.
struct dump_panel {
    std::vector<dump_edge> lamp;
    std::vector<dump_edge> lock;
    std::vector<panel_edge> in_order;  // both, by time; the lamp's first within a millisecond
};

dump_panel panel_of(const dump_record& dump) {
    dump_panel p;
    if (dump.lamp.present) p.lamp = dump.lamp.edges;
    if (dump.lock.present)
        p.lock.assign(dump.lock.edges.begin() + static_cast<std::ptrdiff_t>(start_screen_edges(dump)),
                      dump.lock.edges.end());
    for (std::size_t i = 0, j = 0; i < p.lamp.size() || j < p.lock.size();) {
        const bool lamp = j == p.lock.size() || (i < p.lamp.size() && p.lamp[i].at_ms <= p.lock[j].at_ms);
        p.in_order.push_back(lamp ? panel_edge{p.lamp[i].at_ms, true, i++} : panel_edge{p.lock[j].at_ms, false, j++});
    }
    return p;
}

// The dump's time of the n-th edge of a wire, as the panel showed it: a
// change undone within its millisecond is written in the next one
// (waveform/dump_wires.h), so the dump's edge one millisecond after the one
// before stood in that one's millisecond where the replay's did.
scenario_ms shown_at(const std::vector<dump_edge>& dump, std::size_t n, scenario_ms replay_at,
                     scenario_ms replay_before) {
    const scenario_ms at = dump[n].at_ms;
    if (n > 0 && at == dump[n - 1].at_ms + 1 && replay_at == replay_before) return at - 1;
    return at;
}

// Where two edges part: the earlier of the pair, on the wire that has it, the
// value it takes there, and where the other takes it too (-1: never).
struct parting {
    bool found = false;
    scenario_ms at = 0;
    bool in_dump = true;
    bool lamp = true;
    bool value = false;
    scenario_ms other_at = -1;
    // The delays since the edge before, said where the replay's clock and
    // the dump's have drifted apart so the times alone would not show it.
    scenario_ms dump_delay = -1;
    scenario_ms replay_delay = -1;
};

// How much longer the dump's delay may be than the replay's: the lateness of
// the pauses a real run's may hold, none in virtual time.
scenario_ms lateness_allowed(const dump_record& dump, scenario_ms replay_delay) {
    if (dump.virtual_time) return 0;
    const scenario_ms pauses = (replay_delay + replay_pause_ms - 1) / replay_pause_ms;
    return std::min(pauses * replay_lateness_per_pause_ms, replay_lateness_most_ms);
}

// The placing of presses as the replay goes: module-level, as the player's
// panel callback has no room for more.
struct button_edge {
    scenario_ms at;
    bool down;
    std::size_t after;  // the panel edge it keeps its place from, in_order's index; none: the start
    bool cut = false;   // not the button's edge but a power cut
};
constexpr std::size_t none = SIZE_MAX;

struct follower {
    scenario_script* played = nullptr;
    dump_panel panel;
    std::vector<button_edge> button;
    std::size_t next_button = 0;
    // Where each panel edge fell in the replay, and where the dump has it as
    // shown; -1 until the replay reaches it.
    std::vector<scenario_ms> replay_at;
    std::vector<scenario_ms> dump_at;
    std::vector<std::size_t> lamp_order;  // in_order's index of the n-th lamp edge
    std::vector<std::size_t> lock_order;
    std::size_t lamp_seen = 0;
    std::size_t lock_seen = 0;
    bool started = false;  // told of the start screen
    bool lamp = false;
    bool lock = false;
    scenario_ms last_lamp_at = -1;
    scenario_ms last_lock_at = -1;
    scenario_ms dump_end = 0;
};

follower follow;

std::vector<button_edge> button_edges(const dump_record& dump, const dump_panel& panel) {
    std::vector<button_edge> edges;
    const auto after = [&](scenario_ms at) {
        const auto later = std::lower_bound(panel.in_order.begin(), panel.in_order.end(), at,
                                            [](const panel_edge& e, scenario_ms t) { return e.at < t; });
        return later == panel.in_order.begin() ? none
                                               : static_cast<std::size_t>(later - panel.in_order.begin()) - 1;
    };
    if (dump.button.initial) edges.push_back({0, true, none});
    bool down = dump.button.initial;
    std::size_t cut = 0;
    // A cut goes after the button's edges of its millisecond, as a board's
    // player gives them: a release there is let go before the power goes.
    const auto cuts_before = [&](scenario_ms at) {
        for (; cut < dump.cuts_ms.size() && dump.cuts_ms[cut] < at; ++cut)
            edges.push_back({dump.cuts_ms[cut], false, after(dump.cuts_ms[cut]), true});
    };
    for (const dump_edge& e : dump.button.edges) {
        if (e.value == down) continue;
        down = e.value;
        cuts_before(e.at_ms);
        edges.push_back({e.at_ms, down, after(e.at_ms)});
    }
    cuts_before(scenario_latest_ms + 1);
    return edges;
}

// A release and a lamp or lock edge in one millisecond of the dump: the poll
// that lit the lamp took the release too (a terminal that infers it from
// silence), or the release put the lamp out. The release placed from an edge
// before them follows this one instead, where the replay has not let go yet:
// after its own edge, it has.
void follow_to_release(std::size_t i, scenario_ms now) {
    if (follow.next_button == 0) return;
    const button_edge& release = follow.button[follow.next_button - 1];
    if (release.down || release.cut) return;
    scenario_hold& hold = follow.played->holds.back();
    if (release.after != none && i <= release.after) return;
    if (follow.dump_at[i] > release.at || hold.to <= now) return;
    scenario_run_release(std::max({now, follow.replay_at[i] + (release.at - follow.dump_at[i]), hold.from + 1}));
}

// The replay reached the n-th edge of a wire at `at`.
void reached(bool lamp, scenario_ms at) {
    const std::vector<dump_edge>& wire = lamp ? follow.panel.lamp : follow.panel.lock;
    std::size_t& seen = lamp ? follow.lamp_seen : follow.lock_seen;
    scenario_ms& before = lamp ? follow.last_lamp_at : follow.last_lock_at;
    const std::size_t n = seen++;
    if (n < wire.size()) {
        const std::size_t i = (lamp ? follow.lamp_order : follow.lock_order)[n];
        follow.replay_at[i] = at;
        follow.dump_at[i] = shown_at(wire, n, at, before);
        // The run ends as far after this edge as the dump's did.
        follow.played->end = at + (follow.dump_end - follow.dump_at[i]);
        follow_to_release(i, at);
    }
    before = at;
}

// Places every press and release whose edge before it the replay has
// reached, in order, from `now` on.
void place_button(scenario_ms now) {
    std::vector<scenario_hold>& holds = follow.played->holds;
    for (; follow.next_button < follow.button.size(); ++follow.next_button) {
        const button_edge& e = follow.button[follow.next_button];
        scenario_ms at = e.at;
        if (e.after != none) {
            if (follow.replay_at[e.after] < 0) return;
            at = follow.replay_at[e.after] + (e.at - follow.dump_at[e.after]);
        }
        at = std::max(at, now);
        if (e.cut) {
            scenario_run_cut(at);
        } else if (e.down) {
            if (!holds.empty()) at = std::max(at, holds.back().to);
            scenario_run_press(at);
        } else {
            // A press and its release in one millisecond still press.
            scenario_run_release(std::max(at, holds.back().from + 1));
        }
    }
}

void on_change(scenario_ms at, bool lamp_lit, bool lock_closed) {
    if (follow.started) {
        if (lamp_lit != follow.lamp) reached(true, at);
        if (lock_closed != follow.lock) reached(false, at);
    }
    follow.started = true;
    follow.lamp = lamp_lit;
    follow.lock = lock_closed;
    place_button(at);
}

}  // namespace

scenario_ms replay_default_tolerance_ms(const dump_record& dump) {
    return dump.virtual_time ? 0 : replay_tolerance_ms;
}

scenario_script script_of_dump(const dump_record& dump) {
    scenario_script script{};
    script.end = dump.end_ms;
    for (const std::int64_t at : dump.cuts_ms) script.resets.push_back({at, 0});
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

panel_history replay_run(const dump_record& dump, scenario_script& played, panel_sink panel, vcd_sink vcd,
                         const char* version) {
    follow = {};
    follow.played = &played;
    follow.panel = panel_of(dump);
    follow.button = button_edges(dump, follow.panel);
    follow.replay_at.assign(follow.panel.in_order.size(), -1);
    follow.dump_at.assign(follow.panel.in_order.size(), -1);
    for (std::size_t i = 0; i < follow.panel.in_order.size(); ++i)
        (follow.panel.in_order[i].lamp ? follow.lamp_order : follow.lock_order).push_back(i);
    follow.dump_end = dump.end_ms;
    played = {};
    played.end = dump.end_ms;
    panel_history shown = run_followed(played, panel, vcd, version, on_change);
    // A press never let go stays down past the end, as the dump's does.
    for (scenario_hold& h : played.holds) h.to = std::min(h.to, played.end + 1);
    follow = {};
    return shown;
}

std::string first_departure(const dump_record& dump, const panel_history& replay, scenario_ms tolerance_ms) {
    const dump_panel panel = panel_of(dump);
    const std::size_t count = panel.in_order.size();
    // Each edge's partner in the replay, and the dump's time as shown.
    std::vector<scenario_ms> replay_at(count, -1);
    std::vector<scenario_ms> dump_at(count, -1);
    std::size_t n_of[2] = {0, 0};
    for (std::size_t i = 0; i < count; ++i) {
        const panel_edge& e = panel.in_order[i];
        const std::vector<wire_change>& r = (e.lamp ? replay.lamp : replay.lock).changes;
        const std::size_t n = n_of[e.lamp ? 0 : 1]++;
        dump_at[i] = e.at;
        if (n >= r.size()) continue;
        replay_at[i] = r[n].at;
        dump_at[i] = shown_at(e.lamp ? panel.lamp : panel.lock, n, r[n].at, n > 0 ? r[n - 1].at : -1);
    }
    parting first;
    const auto part = [&](const parting& p) {
        if (!first.found || p.at < first.at) first = p;
    };
    for (const bool lamp : {true, false}) {
        const dump_wire& wire = lamp ? dump.lamp : dump.lock;
        const wire_history& r = lamp ? replay.lamp : replay.lock;
        if (wire.present && wire.initial != r.initial) part({true, 0, true, lamp, wire.initial});
    }
    // Every edge held against the dump by its delay since the one before it
    // that both have; the replay's end is the dump's, from the last of them.
    scenario_ms anchor_dump = 0;
    scenario_ms anchor_replay = 0;
    for (std::size_t i = 0; i < count && !first.found; ++i) {
        const panel_edge& e = panel.in_order[i];
        const bool value = (e.lamp ? panel.lamp : panel.lock)[e.n].value;
        if (replay_at[i] < 0) {
            if (e.at + tolerance_ms <= dump.end_ms) part({true, e.at, true, e.lamp, value});
            continue;
        }
        const scenario_ms replay_delay = replay_at[i] - anchor_replay;
        const scenario_ms late = (dump_at[i] - anchor_dump) - replay_delay;
        const bool drifted = anchor_dump != anchor_replay;
        const scenario_ms dump_delay = drifted ? replay_delay + late : -1;
        if (late > tolerance_ms + lateness_allowed(dump, replay_delay)) {
            part({true, replay_at[i], false, e.lamp, value, e.at, dump_delay, replay_delay});
        } else if (late < -tolerance_ms) {
            part({true, e.at, true, e.lamp, value, replay_at[i], dump_delay, replay_delay});
        }
        anchor_dump = dump_at[i];
        anchor_replay = replay_at[i];
    }
    const scenario_ms replay_end = anchor_replay + (dump.end_ms - anchor_dump);
    for (const bool lamp : {true, false}) {
        const dump_wire& wire = lamp ? dump.lamp : dump.lock;
        const std::vector<wire_change>& r = (lamp ? replay.lamp : replay.lock).changes;
        const std::size_t dumped = (lamp ? panel.lamp : panel.lock).size();
        if (!wire.present || r.size() <= dumped) continue;
        if (r[dumped].at + tolerance_ms <= replay_end) part({true, r[dumped].at, false, lamp, r[dumped].value});
    }
    if (!first.found) return "";
    const bool lamp = first.lamp;
    const auto word = [lamp](bool value) {
        if (lamp) return value ? "lit" : "dark";
        return value ? "closed" : "open";
    };
    const char* here = first.in_dump ? " in the dump, " : " in the replay, ";
    const char* there = first.in_dump ? " in the replay" : " in the dump";
    const std::string until = first.other_at < 0 ? "" : " until " + scenario_seconds_text(first.other_at) + " s";
    const std::string delays = first.dump_delay < 0 ? ""
                                                    : "; " + scenario_seconds_text(first.dump_delay) +
                                                          " s after the edge before it in the dump, " +
                                                          scenario_seconds_text(first.replay_delay) + " s in the replay";
    return std::string(lamp ? "lamp " : "lock ") + word(first.value) + " at " + scenario_seconds_text(first.at) +
           " s" + here + word(!first.value) + there + until + delays;
}
