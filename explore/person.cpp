#include "explore/person.h"

#include <algorithm>
#include <vector>

#include "explore/rng.h"
#include "model/model_timing.h"

namespace {

constexpr int most_acts = 12;
// An act looks this far ahead for what the safe does next: past an entry, its
// error signal and a penalty, to the poll after them.
constexpr std::int64_t horizon_ms = 340'000;
constexpr std::int64_t hour_ms = 3'600'000;
constexpr std::int64_t most_idle_hours = 3;
// After hours of idling the model's account grows long; a few acts suffice.
constexpr int acts_after_idling = 2;
constexpr std::int64_t wrap_window_ms = 120'000;  // how close to the wrap a run may start
constexpr std::int64_t most_run_on_ms = 45'000;   // past the last release: a relock fits
constexpr int most_cuts = 4;
// The first habits take the low bits of one draw; the power cuts came later
// and take a bit of the same draw that the seeds kept among the scenarios
// leave clear, so that those draw what they drew before. Where and when the
// power goes is drawn from a stream of its own, so that a person's other
// draws are the ones it would make without the habit.
constexpr int cuts_power_bit = 16;
constexpr std::uint64_t cut_stream = 0x6375747300000000ULL;

const char* const habit_words[habit_count] = {
    "owner_unlocks", "reregisters",     "clears",          "mistypes",         "malformed",
    "attacks",       "window_edges",    "poll_edges",      "long_holds",       "taps_in_pauses",
    "taps_in_signals", "taps_in_penalty", "idles_for_hours", "starts_near_wrap", "cuts_power",
};

// Where each digit's window opens, from the start of an entry.
std::int64_t window_opens(int digit) {
    std::int64_t at = model_entry_opening_pause_ms;
    for (int d = 0;; ++d) {
        at += (d + 1) * (model_prompt_on_ms + model_prompt_off_ms[d]) + model_digit_pause_ms;
        if (d == digit) return at;
        at += model_window_ms + model_digit_pause_ms;
    }
}

std::vector<model_event> look_ahead_events;
std::vector<model_change> look_ahead_changes;

struct builder {
    rng r;
    rng cut_r;  // where the power goes: its own stream, so that the rest is drawn as without it
    unsigned habits = 0;
    trial t;
    std::int64_t last_to = -1;
    std::int64_t cursor = 0;
    std::int64_t known_code = 0;   // what the person believes is registered
    std::int64_t pending = 0;      // the code of a registration under way
    std::int64_t next_try = 0;     // the attacker's next code
    // Kept from person to person, so that the model's account of hours of
    // idling is not grown afresh on every look ahead.
    std::vector<model_event>& events = look_ahead_events;
    std::vector<model_change>& changes = look_ahead_changes;

    bool has(unsigned h) const { return (habits & h) != 0; }
    bool sometimes(unsigned h, std::int64_t one_in) { return has(h) && r.one_in(one_in); }

    // Holds go in time order, at least a millisecond apart; one that would not is dropped.
    bool add(std::int64_t from, std::int64_t to) {
        if (from <= last_to || to <= from || is_cut(from) || is_cut(to)) return false;
        t.holds.push_back({from, to});
        last_to = to;
        return true;
    }
    void tap(std::int64_t at) { add(at, at + r.between(1, 120)); }

    void look_ahead() { model_run(t.holds, t.cuts, std::max(cursor, last_to) + horizon_ms, changes, events); }

    // A scenario puts no two events on one instant.
    bool is_cut(std::int64_t at) const { return std::find(t.cuts.begin(), t.cuts.end(), at) != t.cuts.end(); }
    bool is_edge(std::int64_t at) const {
        for (const model_hold& h : t.holds)
            if (h.from_ms == at || h.to_ms == at) return true;
        return false;
    }

    std::size_t pick_for_cut(std::size_t n) {
        return static_cast<std::size_t>(cut_r.below(static_cast<std::int64_t>(n)));
    }

    // Sometimes, after an act, the power goes: at an instant drawn near
    // something the safe does from `from` on (in an entry, a signal, the
    // penalty, an idle pass, right after a start), or while the button is down.
    void maybe_cut(std::int64_t from) {
        if (!has(habit_cuts_power) || static_cast<int>(t.cuts.size()) >= most_cuts || !cut_r.one_in(2)) return;
        const std::int64_t after = t.cuts.empty() ? -1 : t.cuts.back();
        std::int64_t at = -1;
        if (cut_r.one_in(3)) {
            // While a hold of this act is down, past its press and before its release.
            std::vector<model_hold> down;
            for (const model_hold& h : t.holds)
                if (h.from_ms >= from && h.to_ms - h.from_ms >= 2) down.push_back(h);
            if (!down.empty()) {
                const model_hold& h = down[pick_for_cut(down.size())];
                at = cut_r.between(h.from_ms + 1, h.to_ms - 1);
            }
        }
        if (at < 0) {
            // Half the time near what answers the user, which a poll or a window would outnumber.
            const bool answers = cut_r.one_in(2);
            std::vector<const model_event*> near;
            for (const model_event& e : events) {
                if (e.at_ms < from || e.kind == model_event_kind::outcome) continue;
                if (answers && e.kind != model_event_kind::ack_started &&
                    e.kind != model_event_kind::error_signal_started && e.kind != model_event_kind::penalty_started &&
                    e.kind != model_event_kind::restarted)
                    continue;
                near.push_back(&e);
            }
            if (near.empty()) return;
            const model_event& e = *near[pick_for_cut(near.size())];
            const bool penalty = e.kind == model_event_kind::penalty_started;
            at = e.at_ms + (penalty ? cut_r.between(0, model_penalty_ms) : cut_r.between(-2, 1500));
        }
        if (at <= after || at < 0 || is_edge(at)) return;
        t.cuts.push_back(at);
        cursor = std::max(cursor, at);
    }

    // n presses inside the window that opens at `opens`.
    void press_digit(std::int64_t opens, std::int64_t n) {
        const std::int64_t closes = opens + model_window_ms;
        if (sometimes(habit_long_holds, 4)) add(opens - r.between(1, 900), opens + r.between(1, 900));
        if (sometimes(habit_window_edges, 2)) {
            // On the opening poll, a millisecond after it, or held across it.
            switch (r.below(3)) {
            case 0: add(opens, opens + r.between(1, 50)); break;
            case 1: add(opens + 1, opens + r.between(2, 50)); break;
            default: add(opens - 1, opens + r.between(1, 50)); break;
            }
        }
        if (n > 0) {
            const std::int64_t step = (model_window_ms - 400) / n;
            for (std::int64_t i = 0; i < n; ++i) {
                const std::int64_t from = opens + 150 + i * step + r.below(std::max<std::int64_t>(1, step / 4));
                add(from, from + r.between(1, std::max<std::int64_t>(2, std::min<std::int64_t>(150, step / 2))));
            }
        }
        if (sometimes(habit_window_edges, 2)) {
            // On the closing poll, a millisecond before or after it.
            const std::int64_t at = closes + r.between(-1, 1);
            add(at, at + r.between(1, 60));
        }
        if (sometimes(habit_long_holds, 4)) add(closes - r.between(1, 600), closes + r.between(1, 1500));
        if (sometimes(habit_taps_in_pauses, 2)) tap(closes + r.between(1, 999));
    }

    // The presses of one entry that starts at `start`, value -1 for a malformed one.
    void enter(std::int64_t start, std::int64_t value) {
        const int spoiled = value < 0 ? static_cast<int>(r.below(model_digits)) : model_digits;
        std::int64_t rest = value;
        for (int d = 0; d < model_digits; ++d) {
            const std::int64_t opens = start + window_opens(d);
            if (sometimes(habit_taps_in_pauses, 3)) tap(opens - r.between(1, 1800));
            if (d == spoiled) {
                press_digit(opens, r.between(10, 13));
                if (!r.one_in(4)) return;  // the entry stops here; sometimes the person goes on anyway
                continue;
            }
            const std::int64_t digit = value < 0 ? r.below(10) : rest % 10;
            rest /= 10;
            press_digit(opens, digit);
        }
    }

    std::int64_t other_code(std::int64_t code) {
        switch (r.below(3)) {
        case 0: return (code + 1) % 1000;
        case 1: return (code + 999) % 1000;
        default: return r.below(1000);
        }
    }

    void fill_entry(std::int64_t start, int kind) {
        if (kind == model_entry_unlock) {
            if (sometimes(habit_attacks, 1)) {
                enter(start, next_try);
                next_try = (next_try + 1) % 1000;
            } else if (sometimes(habit_malformed, 3)) {
                enter(start, -1);
            } else if (sometimes(habit_mistypes, 2) || !has(habit_owner_unlocks)) {
                enter(start, other_code(known_code));
            } else {
                enter(start, known_code);
            }
        } else if (kind == model_entry_first) {
            if (sometimes(habit_clears, 3)) {
                enter(start, 0);
                known_code = 0;
            } else if (sometimes(habit_malformed, 4)) {
                enter(start, -1);
            } else {
                pending = r.between(1, 999);
                enter(start, pending);
            }
        } else {
            if (sometimes(habit_malformed, 5)) {
                enter(start, -1);
            } else if (sometimes(habit_mistypes, 3)) {
                enter(start, other_code(pending));
            } else {
                enter(start, pending);
                known_code = pending;
            }
        }
    }

    // Taps during what answers an entry: the acknowledgement, the error signal, the penalty.
    void tap_in_answer(std::int64_t after) {
        for (const model_event& e : events) {
            if (e.at_ms <= after) continue;
            if (e.kind == model_event_kind::ack_started || e.kind == model_event_kind::error_signal_started) {
                if (sometimes(habit_taps_in_signals, 2)) tap(e.at_ms + r.between(0, 990));
                return;
            }
            if (e.kind == model_event_kind::penalty_started) {
                if (sometimes(habit_taps_in_penalty, 2)) tap(e.at_ms + r.between(0, model_penalty_ms - 1));
                return;
            }
            if (e.kind == model_event_kind::entry_started) return;
        }
    }

    // A press that the poll at `poll` sees, or one just beside it.
    void start_at(std::int64_t poll) {
        if (sometimes(habit_poll_edges, 2)) {
            switch (r.below(5)) {
            case 0: add(poll, poll + r.between(1, 400)); return;                     // down on the poll
            case 1: add(poll + 1, poll + r.between(2, 400)); return;                 // just after it
            case 2: add(poll - r.between(1, 500), poll); return;                     // up on the poll
            case 3: add(poll - r.between(2, 500), poll - 1); return;                 // up just before it
            default: add(poll - 1000, poll - 1000 + r.between(1, 300)); return;     // on the poll before
            }
        }
        const std::int64_t to = sometimes(habit_long_holds, 3) ? poll + r.between(1500, 20000)
                                                                : poll + r.between(1, 900);
        add(poll - r.between(1, 900), to);
    }

    // The first poll after the cursor that has room for a press before it.
    std::int64_t next_poll() const {
        for (const model_event& e : events)
            if (e.kind == model_event_kind::loop_poll && e.at_ms > cursor && e.at_ms - 1000 > last_to + 1)
                return e.at_ms;
        return -1;
    }

    // The first entry the model starts after `after`.
    const model_event* entry_after(std::int64_t after) const {
        for (const model_event& e : events)
            if (e.kind == model_event_kind::entry_started && e.at_ms > after) return &e;
        return nullptr;
    }
};

}  // namespace

trial person_of_seed(std::uint64_t seed, unsigned* habits) {
    builder b;
    b.r.state = seed;
    b.r.next();
    const std::uint64_t habit_draw = b.r.next();
    b.habits = static_cast<unsigned>(habit_draw) & ((1u << (habit_count - 1)) - 1);
    if (((habit_draw >> cuts_power_bit) & 1) != 0) b.habits |= habit_cuts_power;
    b.cut_r.state = seed ^ cut_stream;
    if (b.has(habit_starts_near_wrap))
        b.t.first_tick = static_cast<std::uint32_t>(0x100000000LL - b.r.between(1, wrap_window_ms));
    b.next_try = b.r.one_in(2) ? 0 : b.r.below(1000);
    if (habits != nullptr) *habits = b.habits;

    std::int64_t filled = -1;  // the start of the last entry given its presses
    int acts = static_cast<int>(b.r.between(2, most_acts));
    bool idled = false;
    for (int act = 0; act < acts; ++act) {
        b.look_ahead();
        if (const model_event* e = b.entry_after(filled)) {
            const std::int64_t start = e->at_ms;
            const int kind = e->detail;
            b.fill_entry(start, kind);
            filled = start;
            b.cursor = std::max(b.cursor, start);
            b.look_ahead();
            b.tap_in_answer(start);
            b.maybe_cut(start);
            continue;
        }
        if (!idled && b.sometimes(habit_idles_for_hours, 3)) {
            idled = true;
            b.cursor = std::max(b.cursor, b.last_to) + b.r.between(hour_ms, most_idle_hours * hour_ms);
            acts = std::min(acts, act + 1 + acts_after_idling);
            continue;
        }
        if (b.r.one_in(3)) {
            b.cursor = std::max(b.cursor, b.last_to) + b.r.between(1000, 40'000);
            continue;
        }
        const std::int64_t poll = b.next_poll();
        if (poll < 0) continue;
        b.start_at(poll);
        b.cursor = poll;
        if (b.has(habit_cuts_power)) {
            b.look_ahead();
            b.maybe_cut(poll - 1000);
        }
    }
    b.t.end_ms = std::max(b.cursor, b.last_to) + b.r.between(1, most_run_on_ms);
    return b.t;
}

std::string habit_names(unsigned habits) {
    std::string out;
    for (int h = 0; h < habit_count; ++h) {
        if ((habits & (1u << h)) == 0) continue;
        if (!out.empty()) out += ", ";
        out += habit_words[h];
    }
    return out.empty() ? "none" : out;
}
