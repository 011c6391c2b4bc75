#include "explore/boundaries.h"

#include <algorithm>
#include <array>
#include <utility>

#include "model/model_timing.h"

namespace {

// Past the last edge a run goes on this long: an entry, its error signal and
// a penalty, or an acknowledgement and the idle passes to the relock.
constexpr std::int64_t settle_ms = 400'000;
constexpr std::int64_t hold_across_poll_ms = 500;  // each side of the poll that starts an entry
constexpr std::int64_t tap_ms = 50;
constexpr std::int64_t tap_every_ms = 200;
constexpr std::int64_t first_tap_ms = 100;  // after a window opens; ten taps end before its middle
constexpr std::int64_t inside_lit_ms = 100;
constexpr int malformed = 10;

// The presses of an entry's digits; one of ten or more ends the entry there.
using digits = std::array<int, model_digits>;
constexpr digits registered = {1, 2, 3};
constexpr digits patterns[] = {
    {0, 0, 0}, {2, 3, 1}, {9, 9, 9}, {malformed, 0, 0}, {2, malformed, 0}, {2, 2, malformed},
};

const char* const state_names[] = {"closed", "open, no code", "open with a code"};
const char* const entry_names[] = {
    "unlock entry", "registration", "registration while open with a code",
    "confirmation", "confirmation while open with a code",
};
const char* const window_names[] = {"no press", "a few presses", "nine presses", "ten presses or more"};
// What the last digit's pause ends an entry with, by kind of entry: which
// way the safe goes at its deadline.
const char* const last_judgements[][2] = {
    {"the code", "a wrong code"},
    {"0", "a code"},
    {"0", "a code"},
    {"the same code", "a different code"},
    {"the same code", "a different code"},
};
const char* const signal_names[] = {
    "after a wrong code", "after the relock", "after a failed registration, open, no code",
    "after a failed registration, open with a code",
};
const char* const instant_names[] = {
    "inside", "1 ms before its deadline", "at its deadline", "1 ms after its deadline",
    "1 ms after the poll that lit it", "inside",
};

// A way through the model: its holds, and the phases they take it through.
struct way {
    trial t;
    std::vector<model_span> spans;
};

std::vector<std::string> names;
std::vector<way> ways;
std::vector<std::string> unlisted;
// For each transition, the (way, span) that reach it, in the order found.
std::vector<std::vector<std::pair<int, int>>> reached_by;

std::vector<model_event> events;
std::vector<model_change> changes;
std::vector<model_span> trial_spans;

std::string state_of(const model_span& s) { return state_names[s.locked ? 0 : s.has_code ? 2 : 1]; }

std::size_t entry_of(const model_span& s) {
    if (s.entry == model_entry_unlock) return 0;
    return (s.entry == model_entry_first ? 1 : 3) + (s.after_unlock ? 1 : 0);
}

std::string entry_digit(std::size_t entry, int digit) {
    return std::string(entry_names[entry]) + ": digit " + std::to_string(digit + 1) + " ";
}

std::string flash_name(int k, int of, bool lit) {
    return "flash " + std::to_string(k) + " of " + std::to_string(of) + (lit ? ", lit" : ", dark");
}

// Every transition there is, by the same names as label_of() gives them.
void list_transitions() {
    // The first pass after a start, at 0 or after a cut, is timed from the start.
    names.push_back("first pass after a start, closed");
    names.push_back("first pass after a start, open, no code");
    names.push_back("pass, closed");
    names.push_back("pass, open, no code");
    for (int n = model_relock_passes; n >= 1; --n)
        names.push_back("pass, open, " + std::to_string(n) + " passes to the relock");
    for (const char* s : state_names) names.push_back(std::string("held lit, ") + s);
    for (std::size_t e = 0; e < std::size(entry_names); ++e) {
        names.push_back(std::string(entry_names[e]) + ": opening pause");
        for (int d = 0; d < model_digits; ++d) {
            for (int k = 1; k <= d + 1; ++k)
                for (const bool lit : {true, false}) names.push_back(entry_digit(e, d) + "prompt " + flash_name(k, d + 1, lit));
            names.push_back(entry_digit(e, d) + "pause before the window");
            for (const char* w : window_names) names.push_back(entry_digit(e, d) + "window, " + w);
            names.push_back(entry_digit(e, d) + "pause after the window, too big");
            if (d + 1 < model_digits) {
                names.push_back(entry_digit(e, d) + "pause after the window, well-formed so far");
            } else {
                for (const char* j : last_judgements[e]) names.push_back(entry_digit(e, d) + "pause after the window, " + j);
            }
        }
    }
    names.push_back("confirmation pause");
    names.push_back("confirmation pause while open with a code");
    for (const char* s : state_names) names.push_back(std::string("acknowledgement, ") + s);
    for (const char* s : signal_names)
        for (int k = 1; k <= model_error_flashes; ++k)
            for (const bool lit : {true, false})
                names.push_back(std::string("error signal ") + flash_name(k, model_error_flashes, lit) + ", " + s);
    names.push_back("penalty");
    names.push_back("penalty served again after a start");
}

// What the way did at an instant, from the model's account of it.
const model_event* event_at(std::int64_t at, model_event_kind kind, const std::vector<model_event>& all) {
    for (const model_event& e : all)
        if (e.at_ms == at && e.kind == kind) return &e;
    return nullptr;
}

std::string label_of(const model_span& s, const std::vector<model_event>& all, const model_cuts& cuts) {
    const bool after_start = s.from_ms == 0 || std::find(cuts.begin(), cuts.end(), s.from_ms) != cuts.end();
    switch (s.phase) {
    case model_phase::pass_pause:
        if (after_start) return std::string("first pass after a start, ") + (s.locked ? "closed" : "open, no code");
        if (s.locked) return "pass, closed";
        if (!s.has_code) return "pass, open, no code";
        return "pass, open, " + std::to_string(s.countdown) + " passes to the relock";
    case model_phase::lit_until_release: return "held lit, " + state_of(s);
    case model_phase::entry_pause: return std::string(entry_names[entry_of(s)]) + ": opening pause";
    case model_phase::blink_lit:
    case model_phase::blink_dark: {
        const bool lit = s.phase == model_phase::blink_lit;
        if (s.blink == model_blink_prompt)
            return entry_digit(entry_of(s), s.digit) + "prompt " +
                   flash_name(s.digit + 2 - s.flashes_left, s.digit + 1, lit);
        const int signal = s.blink == model_blink_error_then_penalty ? 0 : s.locked ? 1 : s.has_code ? 3 : 2;
        return std::string("error signal ") +
               flash_name(model_error_flashes + 1 - s.flashes_left, model_error_flashes, lit) + ", " +
               signal_names[signal];
    }
    case model_phase::window_pause: return entry_digit(entry_of(s), s.digit) + "pause before the window";
    case model_phase::window: {
        const model_event* closed = event_at(s.deadline_ms, model_event_kind::window_closed, all);
        const std::int64_t n = closed != nullptr ? closed->value : 0;
        const int bucket = n == 0 ? 0 : n < 9 ? 1 : n == 9 ? 2 : 3;
        return entry_digit(entry_of(s), s.digit) + "window, " + window_names[bucket];
    }
    case model_phase::digit_pause: {
        const model_event* end = event_at(s.deadline_ms, model_event_kind::entry_finished, all);
        const std::string head = entry_digit(entry_of(s), s.digit) + "pause after the window, ";
        if (end == nullptr) return head + "well-formed so far";
        if (end->value < 0) return head + "too big";
        // The first of the two is the one that opens, clears or registers.
        const bool first = event_at(s.deadline_ms, model_event_kind::unlocked, all) != nullptr ||
                           event_at(s.deadline_ms, model_event_kind::code_changed, all) != nullptr;
        return head + last_judgements[entry_of(s)][first ? 0 : 1];
    }
    case model_phase::confirm_pause:
        return s.after_unlock ? "confirmation pause while open with a code" : "confirmation pause";
    case model_phase::ack: return "acknowledgement, " + state_of(s);
    case model_phase::penalty: return after_start ? "penalty served again after a start" : "penalty";
    }
    return "?";
}

// Builds a way step by step, asking the model where the safe will be.
struct planner {
    trial t;
    std::int64_t cursor = 0;  // nothing more is planned before this

    void look_ahead() { model_run(t.holds, t.cuts, cursor + settle_ms, changes, events); }

    // The power cut `after` the cursor, with nothing planned after it yet.
    void cut(std::int64_t after) {
        cursor += after;
        t.cuts.push_back(cursor);
    }

    // Holds the button across the first poll with room before it; the entry
    // starts on the release, and this returns when.
    std::int64_t start_entry() {
        look_ahead();
        const std::int64_t last_to = t.holds.empty() ? -1 : t.holds.back().to_ms;
        for (const model_event& e : events) {
            if (e.kind != model_event_kind::loop_poll || e.at_ms <= cursor ||
                e.at_ms - hold_across_poll_ms <= last_to)
                continue;
            t.holds.push_back({e.at_ms - hold_across_poll_ms, e.at_ms + hold_across_poll_ms});
            cursor = e.at_ms + hold_across_poll_ms;
            return cursor;
        }
        return -1;
    }

    // The next entry the model starts after the cursor (a confirmation).
    std::int64_t next_entry() {
        look_ahead();
        for (const model_event& e : events)
            if (e.kind == model_event_kind::entry_started && e.at_ms > cursor) return cursor = e.at_ms;
        return -1;
    }

    // Taps the digits early in their windows, as the model opens them.
    void enter(std::int64_t start, const digits& d) {
        if (start < 0) return;
        look_ahead();
        int digit = 0;
        for (const model_change& c : changes) {
            if (c.at_ms <= start || !c.lamp_lit || digit >= model_digits) continue;
            // A window is the lit stretch as long as a window.
            const auto next = std::find_if(changes.begin(), changes.end(),
                                           [&](const model_change& n) { return n.at_ms > c.at_ms && !n.lamp_lit; });
            if (next == changes.end() || next->at_ms - c.at_ms != model_window_ms) continue;
            for (int i = 0; i < d[static_cast<std::size_t>(digit)]; ++i) {
                const std::int64_t at = c.at_ms + first_tap_ms + tap_every_ms * i;
                t.holds.push_back({at, at + tap_ms});
            }
            cursor = next->at_ms;
            if (d[static_cast<std::size_t>(digit)] >= malformed) return;
            ++digit;
        }
    }

    void register_code() {
        enter(start_entry(), registered);
        enter(next_entry(), registered);
    }

    void unlock() { enter(start_entry(), registered); }
};

void add_way(const trial& t) {
    way w;
    w.t = t;
    w.t.end_ms = std::max(t.holds.empty() ? 0 : t.holds.back().to_ms, t.cuts.empty() ? 0 : t.cuts.back()) + settle_ms;
    model_trace(w.t.holds, w.t.cuts, w.t.end_ms, w.spans);
    model_run(w.t.holds, w.t.cuts, w.t.end_ms, changes, events);
    const int index = static_cast<int>(ways.size());
    for (std::size_t k = 0; k < w.spans.size(); ++k) {
        // A phase a cut ended early never reached the deadline that names it.
        const model_span& span = w.spans[k];
        if (std::any_of(w.t.cuts.begin(), w.t.cuts.end(),
                        [&](std::int64_t c) { return c > span.from_ms && c <= span.deadline_ms; }))
            continue;
        const std::string label = label_of(span, events, w.t.cuts);
        const auto found = std::find(names.begin(), names.end(), label);
        if (found == names.end()) {
            if (std::find(unlisted.begin(), unlisted.end(), label) == unlisted.end()) unlisted.push_back(label);
            continue;
        }
        const int n = static_cast<int>(found - names.begin());
        reached_by[static_cast<std::size_t>(n)].push_back({index, static_cast<int>(k)});
    }
    ways.push_back(std::move(w));
}

// Each kind of entry with each pattern of presses, from the state it needs;
// and an unlock left alone until it relocks.
void plan_ways() {
    for (const digits& p : patterns) {
        planner unlock;
        unlock.register_code();
        unlock.enter(unlock.start_entry(), p);
        add_way(unlock.t);

        planner first;
        first.enter(first.start_entry(), p);
        add_way(first.t);

        planner confirm;
        confirm.enter(confirm.start_entry(), registered);
        confirm.enter(confirm.next_entry(), p);
        add_way(confirm.t);

        planner first_open;
        first_open.register_code();
        first_open.unlock();
        first_open.enter(first_open.start_entry(), p);
        add_way(first_open.t);

        planner confirm_open;
        confirm_open.register_code();
        confirm_open.unlock();
        confirm_open.enter(confirm_open.start_entry(), registered);
        confirm_open.enter(confirm_open.next_entry(), p);
        add_way(confirm_open.t);
    }
    planner relock;
    relock.register_code();
    relock.unlock();
    add_way(relock.t);

    // A start after a cut: closed with the code kept, open with none, and
    // with a wrong code's penalty owed.
    planner kept;
    kept.register_code();
    kept.unlock();
    kept.cut(5'000);
    add_way(kept.t);

    planner none;
    none.enter(none.start_entry(), patterns[1]);
    none.cut(500);
    add_way(none.t);

    planner owed;
    owed.register_code();
    owed.enter(owed.start_entry(), patterns[1]);
    owed.cut(model_digit_pause_ms + 500);  // in the error signal
    add_way(owed.t);

    planner reregister;
    reregister.register_code();
    reregister.unlock();
    reregister.enter(reregister.start_entry(), patterns[1]);
    reregister.enter(reregister.next_entry(), patterns[1]);
    add_way(reregister.t);
}

std::int64_t instant_of(const model_span& s, boundary_instant i) {
    switch (i) {
    case boundary_instant::inside: return s.from_ms + (s.deadline_ms - s.from_ms) / 2;
    case boundary_instant::before: return s.deadline_ms - 1;
    case boundary_instant::at: return s.deadline_ms;
    case boundary_instant::after: return s.deadline_ms + 1;
    case boundary_instant::after_lit: return s.from_ms + 1;
    case boundary_instant::inside_lit: return s.from_ms + inside_lit_ms;
    }
    return -1;
}

// The trial's phases before `until` are the way's: it reaches the same span
// the same way.
bool same_history(const way& w, const trial& t, std::int64_t until) {
    model_trace(t.holds, t.cuts, until, trial_spans);
    std::size_t n = 0;
    for (const model_span& s : w.spans) {
        if (s.from_ms >= until) break;
        if (n >= trial_spans.size()) return false;
        const model_span& o = trial_spans[n++];
        if (o.from_ms != s.from_ms || o.deadline_ms != s.deadline_ms || o.phase != s.phase || o.locked != s.locked ||
            o.has_code != s.has_code || o.entry != s.entry || o.digit != s.digit || o.blink != s.blink ||
            o.flashes_left != s.flashes_left || o.after_unlock != s.after_unlock || o.countdown != s.countdown)
            return false;
    }
    return n == trial_spans.size() || trial_spans[n].from_ms >= until;
}

bool run_from(const way& w, const model_span& s, const boundary_pair& p, trial& t) {
    const std::int64_t at = instant_of(s, p.instant);
    // A cut of the way's at the instant, or one that ended the phase before it, leaves no way here.
    if (std::any_of(w.t.cuts.begin(), w.t.cuts.end(), [&](std::int64_t c) { return c > s.from_ms && c <= at; }))
        return false;
    t = {};
    t.end_ms = at + settle_ms;
    for (const std::int64_t c : w.t.cuts)
        if (c < at) t.cuts.push_back(c);
    std::int64_t first_edge = at;
    if (p.edge == boundary_edge::cut) {
        // The button as the way has it, a hold across the cut kept down to
        // the end: one let go before the first poll after the start is a case
        // the device is not yet judged on.
        for (const model_hold& h : w.t.holds) {
            if (h.to_ms < at) t.holds.push_back(h);
            else if (h.from_ms < at && h.to_ms > at) t.holds.push_back({h.from_ms, t.end_ms + 1});
        }
        t.cuts.push_back(at);
    } else if (p.edge == boundary_edge::press) {
        for (const model_hold& h : w.t.holds)
            if (h.to_ms < at) t.holds.push_back(h);
        t.holds.push_back({at, t.end_ms + 1});
    } else {
        // The way's own hold released there, or else one pressed as early in
        // the phase as the way leaves room for.
        const auto covering = std::find_if(w.t.holds.begin(), w.t.holds.end(),
                                           [&](const model_hold& h) { return h.from_ms < at && h.to_ms >= at; });
        std::int64_t from = -1;
        if (covering != w.t.holds.end()) {
            from = covering->from_ms;
        } else {
            for (const model_hold& h : w.t.holds)
                if (h.to_ms < at - 1) t.holds.push_back(h);
            from = std::max(s.from_ms + 1, t.holds.empty() ? 0 : t.holds.back().to_ms + 1);
            if (from >= at) return false;
            first_edge = from;
        }
        t.holds.clear();
        for (const model_hold& h : w.t.holds)
            if (h.to_ms < from) t.holds.push_back(h);
        t.holds.push_back({from, at});
    }
    return same_history(w, t, first_edge);
}

}  // namespace

void boundary_prepare() {
    if (!names.empty()) return;
    list_transitions();
    reached_by.resize(names.size());
    plan_ways();
}

int boundary_transitions() { return static_cast<int>(names.size()); }

const std::string& boundary_transition_name(int i) { return names[static_cast<std::size_t>(i)]; }

std::vector<boundary_pair> boundary_pairs(int i) {
    std::vector<boundary_pair> out;
    if (names[static_cast<std::size_t>(i)].rfind("held lit", 0) == 0) {
        // The button is down all through it: no press, only its release or a cut, after
        // the poll that lit the lamp.
        for (const boundary_edge e : {boundary_edge::release, boundary_edge::cut})
            for (const boundary_instant at : {boundary_instant::after_lit, boundary_instant::inside_lit})
                out.push_back({i, e, at});
        return out;
    }
    for (int e = 0; e < boundary_edges; ++e)
        for (const boundary_instant at :
             {boundary_instant::inside, boundary_instant::before, boundary_instant::at, boundary_instant::after})
            out.push_back({i, static_cast<boundary_edge>(e), at});
    return out;
}

std::string boundary_pair_name(const boundary_pair& p) {
    const char* const edge_names[boundary_edges] = {"press ", "release ", "cut the power "};
    return std::string(edge_names[static_cast<int>(p.edge)]) +
           instant_names[static_cast<int>(p.instant)] + ", in " + names[static_cast<std::size_t>(p.transition)];
}

bool boundary_run(const boundary_pair& p, trial& t, std::int64_t* at) {
    for (const auto& [w, k] : reached_by[static_cast<std::size_t>(p.transition)]) {
        const way& on = ways[static_cast<std::size_t>(w)];
        const model_span& s = on.spans[static_cast<std::size_t>(k)];
        if (!run_from(on, s, p, t)) continue;
        if (at != nullptr) *at = instant_of(s, p.instant);
        return true;
    }
    return false;
}

void boundary_probes(const trial& after, std::int64_t at, std::vector<trial>& probes) {
    probes.clear();
    model_trace(after.holds, after.cuts, after.end_ms, trial_spans);
    for (const model_span& s : trial_spans) {
        if (s.from_ms < at || s.deadline_ms < 0) continue;
        const std::int64_t tap = instant_of(s, boundary_instant::inside);
        if (tap <= at || tap + 1 >= after.end_ms) continue;
        // Only where the button is up, and with no edge beside the tap.
        const bool free = std::none_of(after.holds.begin(), after.holds.end(), [&](const model_hold& h) {
            return h.from_ms <= tap + 2 && h.to_ms >= tap - 1;
        });
        if (!free) continue;
        trial probe = after;
        const auto later = std::find_if(probe.holds.begin(), probe.holds.end(),
                                        [&](const model_hold& h) { return h.from_ms > tap; });
        probe.holds.insert(later, {tap, tap + 1});
        probes.push_back(std::move(probe));
    }
}

const std::vector<std::string>& boundary_unlisted() { return unlisted; }
