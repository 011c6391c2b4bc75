/*
 * Plays one trial through the real device code on the virtual platform and through the rules
 * model, compares the two panel timelines, and then checks the model's event account against the
 * safe's promises. device_changes resets the platform, schedules holds and cuts relative to the
 * moment the start screen is up, and runs the device loop; the panel and power-cut callbacks reach
 * the file-wide device_side, which records changes into the caller's vector, and each cut longjmps
 * back into run_from_start. model_changes reuses file-wide buffers between runs. check_trial runs
 * both, can count coverage from the model's events, and reports the first difference, or failing
 * that the first broken promise.
 */
#include "explore/trial.h"

#include <csetjmp>
#include <cstdio>

#include "device/control.h"
#include "model/model_timing.h"
#include "platform/virtual/virtual_platform.h"

namespace {

// The device's side of a run: what the panel showed once the start screen
// was up, as the player of a scenario takes it.
struct device_side {
    // Points at the local vector of the device_changes call in progress and is only meaningful
    // during that call.
    std::vector<model_change>* out = nullptr;
    // Platform time once the start screen is up; every hold, cut and recorded change is measured
    // from it.
    vp::ms origin = 0;
    // show drops changes later than this, and before_the_end stops the device loop once it is
    // reached.
    std::int64_t end_ms = 0;
    // Set by the device loop's first check; until then show only tracks the lamp and lock, so
    // drawing during start-up records nothing.
    bool started = false;
    // The panel as last drawn, recorded or not, which is what show compares against to tell a
    // change.
    bool lamp = false;
    bool lock = false;
    // Started again after a power cut, and the start screen's own status
    // line not yet drawn.
    bool starting_again = false;
};

// The one instance the platform callbacks reach through file scope; device_changes resets it at
// each call.
device_side side;

// The model's account, kept from run to run so that its room is not grown
// afresh for every person.
std::vector<model_change> model_all_changes;
// Receives the model's events when the caller of model_changes passes none.
std::vector<model_event> model_own_events;
// Filled by play_both and read afterwards by check_trial for coverage and for the promises.
std::vector<model_event> model_events;
// Only the cuts before the end, the same filter device_changes applies when it schedules cuts.
model_cuts model_cuts_before_end;

// The lamp and lock are always updated, but a change is recorded only once started, only if it
// differs and only up to end_ms; drawing (lit, open) twice records the second as nothing.
void show(vp::ms at, bool lamp_lit, bool lock_closed) {
    const bool changed = lamp_lit != side.lamp || lock_closed != side.lock;
    side.lamp = lamp_lit;
    side.lock = lock_closed;
    // A change exactly at end_ms is kept, because only later times are dropped.
    if (!side.started || !changed || at > side.end_ms) return;
    side.out->push_back({at, lamp_lit, lock_closed});
}

// The start screen's own status line after a cut is no change of the panel,
// as the player of a scenario takes it.
void on_panel(vp::ms at, bool lamp_lit, bool lock_closed) {
    // start_again has already recorded the dark lamp at the cut, so the first drawing after it is
    // skipped once.
    if (side.starting_again) {
        side.starting_again = false;
        return;
    }
    // Converts platform time to run time before recording.
    show(at - side.origin, lamp_lit, lock_closed);
}

// A power cut leaves the device wherever it was blocked, by a longjmp from
// the virtual platform back to run_from_start(), as --play does: the device
// has nothing on its stack to undo.
std::jmp_buf power_cut_jump;

// Never returns: control resumes at the setjmp in run_from_start.
[[noreturn]] void on_power_cut() { std::longjmp(power_cut_jump, 1); }

// Declared ahead because run_from_start hands it to safe_run.
bool before_the_end();

// The lamp goes dark with the power; the lock shows what the start gives it.
void start_again() {
    // Only after the run has started: records the lamp dark at the cut's time with the lock as
    // last drawn, then marks the next drawing to be skipped.
    if (side.started) {
        show(vp::now() - side.origin, false, side.lock);
        side.starting_again = true;
    }
    // Starts the device again as it would after power returns.
    safe_start_up();
}

void run_from_start() {
    // setjmp returns 0 on the direct call; after each cut it returns nonzero, start_again runs and
    // safe_run is entered afresh, so several cuts all come back through this point.
    if (setjmp(power_cut_jump) != 0) start_again();
    safe_run(before_the_end);
}

// Called by the device loop; the first call records the panel as it stands at time 0.
bool before_the_end() {
    if (!side.started) {
        side.started = true;
        side.out->push_back({0, side.lamp, side.lock});
    }
    // The loop continues while elapsed time is below end_ms; with end_ms 5000, the first check at
    // or after 5000 ends the run.
    return vp::now() - side.origin < side.end_ms;
}

// Keeps only the changes that change something: the model reports a lamp set
// to what it was, the panel does not.
std::vector<model_change> only_changes(const std::vector<model_change>& all) {
    // Each change is compared with the last one kept, so the first is always kept; (0 dark open),
    // (1200 dark open), (1500 lit open) keeps 0 and 1500.
    std::vector<model_change> out;
    out.reserve(all.size());
    for (const model_change& c : all) {
        if (!out.empty() && out.back().lamp_lit == c.lamp_lit && out.back().lock_closed == c.lock_closed) continue;
        out.push_back(c);
    }
    return out;
}

// 1500 gives "1.500 s".
std::string at_text(std::int64_t ms) { return seconds_text(ms) + " s"; }

std::string change_text(const model_change& c) {
    return at_text(c.at_ms) + (c.lamp_lit ? " lit " : " dark ") + (c.lock_closed ? "closed" : "open");
}

// The first place the two timelines part: the earlier of the two changes
// that differ, or the one only one of them has; -1 when they do not part.
std::int64_t parting_ms(const std::vector<model_change>& device, const std::vector<model_change>& model) {
    // Walks both lists pairwise; at the first differing pair the earlier time wins, so device lit
    // at 1500 against model lit at 1800 gives 1500; otherwise the first extra change of the longer
    // list, else -1.
    const std::size_t n = device.size() < model.size() ? device.size() : model.size();
    for (std::size_t i = 0; i < n; ++i) {
        const model_change& d = device[i];
        const model_change& m = model[i];
        if (d.at_ms != m.at_ms || d.lamp_lit != m.lamp_lit || d.lock_closed != m.lock_closed)
            return d.at_ms < m.at_ms ? d.at_ms : m.at_ms;
    }
    if (device.size() > n) return device[n].at_ms;
    if (model.size() > n) return model[n].at_ms;
    return -1;
}

// The first place the two timelines part, or "".
std::string difference(const std::vector<model_change>& device, const std::vector<model_change>& model) {
    // Same walk as parting_ms, so the words describe the same place that parting_ms reports.
    const std::size_t n = device.size() < model.size() ? device.size() : model.size();
    for (std::size_t i = 0; i < n; ++i) {
        const model_change& d = device[i];
        const model_change& m = model[i];
        if (d.at_ms != m.at_ms || d.lamp_lit != m.lamp_lit || d.lock_closed != m.lock_closed)
            return "device showed " + change_text(d) + " where the model has " + change_text(m);
    }
    if (device.size() > n) return "device showed " + change_text(device[n]) + " which the model does not";
    if (model.size() > n) return "the model has " + change_text(model[n]) + " which the device did not show";
    return "";
}

// The length of the whole error signal: every flash's on and off time.
constexpr std::int64_t error_signal_ms = model_error_flashes * (model_error_on_ms + model_error_off_ms);

// The promises, held against the model's account of the run; the device
// showed the same panel, so they hold for it too.
std::string broken_promise(const std::vector<model_event>& events) {
    // Replays the events tracking the registered code, whether the lock is closed and the last
    // entry, and returns the first promise broken, or an empty string.
    std::int64_t code = model_no_code;
    std::int64_t first_entry = -1;           // the registration's first entry, while one runs
    std::int64_t penalty_from = -1;          // end of a well-formed wrong code's entry, or as if at a start
    std::int64_t wrong_entered_at = -1;      // end of that entry, for the words
    bool penalty_owed = false;               // from there to the end of its five minutes
    bool closed = false;
    int entry_kind = model_entry_unlock;
    std::int64_t entered = -2;
    std::int64_t entered_at = -1;
    for (const model_event& e : events) {
        switch (e.kind) {
        case model_event_kind::restarted:
            // Across a cut the code must be kept, and the lock must restart closed exactly when a
            // code is kept.
            if (e.value != code) return "the code changed across the power cut at " + at_text(e.at_ms);
            if ((e.detail == 1) != (code != model_no_code))
                return "the power came back at " + at_text(e.at_ms) +
                       (e.detail == 1 ? " with the lock closed and no code" : " with a code kept and the lock open");
            closed = e.detail == 1;
            // A penalty begun and not ended is owed whole from the start: no poll
            // before its five minutes and the pass after them are over.
            if (penalty_owed) penalty_from = e.at_ms - error_signal_ms;
            break;
        case model_event_kind::penalty_ended: penalty_owed = false; break;
        case model_event_kind::entry_started: entry_kind = e.detail; break;
        case model_event_kind::entry_finished:
            entered = e.value;
            entered_at = e.at_ms;
            if (entry_kind == model_entry_first) first_entry = e.value;
            // Only an unlock entry made while closed, with a non-negative value other than the
            // code, starts a penalty.
            if (entry_kind == model_entry_unlock && closed && e.value >= 0 && e.value != code) {
                penalty_from = e.at_ms;
                wrong_entered_at = e.at_ms;
                penalty_owed = true;
            }
            break;
        case model_event_kind::loop_poll:
            // A poll before penalty_from plus the signal, the penalty and the pass pause breaks
            // the promise.
            if (penalty_from >= 0 &&
                e.at_ms < penalty_from + error_signal_ms + model_penalty_ms + model_pass_pause_ms)
                return "polled at " + at_text(e.at_ms) + ", within the penalty of the wrong code entered at " +
                       at_text(wrong_entered_at) +
                       (penalty_from != wrong_entered_at ? ", owed whole after the power cut at " +
                                                               at_text(penalty_from + error_signal_ms)
                                                         : "");
            // Cleared at any poll, so only the first poll after a wrong code is held to the
            // penalty.
            penalty_from = -1;
            break;
        case model_event_kind::unlocked:
            // An unlock is allowed only while closed and at the same millisecond as an unlock
            // entry that finished with the code.
            if (!closed || entered_at != e.at_ms || entry_kind != model_entry_unlock || entered != code)
                return "the lock opened at " + at_text(e.at_ms) + " but not at the end of an entry of the code";
            closed = false;
            break;
        case model_event_kind::locked:
            if (code == model_no_code) return "the lock closed at " + at_text(e.at_ms) + " with no code registered";
            closed = true;
            break;
        case model_event_kind::code_changed: {
            // Clearing needs a first entry of 0 made while open; confirming needs the confirmation
            // to match the first entry and the new code; either must finish at the same
            // millisecond as the change.
            const bool cleared = e.value == model_no_code && !closed && entry_kind == model_entry_first &&
                                 entered == 0 && entered_at == e.at_ms;
            const bool confirmed = entry_kind == model_entry_confirm && entered == first_entry &&
                                   entered == e.value && entered_at == e.at_ms && e.value != model_no_code;
            if (!cleared && !confirmed)
                return "the code changed at " + at_text(e.at_ms) + " without a confirmed registration or a 0";
            code = e.value;
            break;
        }
        default: break;
        }
    }
    return "";
}

// Holds are half-open: down from from_ms up to but not including to_ms.
bool down_at(const trial& t, std::int64_t at) {
    for (const model_hold& h : t.holds)
        if (h.from_ms <= at && at < h.to_ms) return true;
    return false;
}

// Where each digit's window opens and closes, from the start of an entry.
bool in_a_window(std::int64_t since_entry) {
    // Each digit's window opens after the pause before it, d+1 prompt on/off pairs and a digit
    // pause; both window ends are inside, and the next digit starts after the window and another
    // digit pause.
    std::int64_t at = model_entry_opening_pause_ms;
    for (int d = 0; d < model_digits; ++d) {
        at += (d + 1) * (model_prompt_on_ms + model_prompt_off_ms[d]) + model_digit_pause_ms;
        if (since_entry >= at && since_entry <= at + model_window_ms) return true;
        at += model_window_ms + model_digit_pause_ms;
    }
    return false;
}

// Follows the model's account to tell in which phase each cut fell.
void count_cuts(const std::vector<model_event>& events, const trial& t, coverage& cov) {
    // Tracks the phase from the events; at each power_cut the phase is refined and counted.
    cut_phase phase = cut_phase::at_start;
    std::int64_t since = 0;
    std::int64_t entry_at = 0;
    std::int64_t relocked_at = -1;
    int entry_kind = model_entry_unlock;
    bool closed = false;
    bool cleared = false;
    std::int64_t code = model_no_code;
    int cuts = 0;
    // Closed takes precedence, then a kept code means open after an unlock, then whether the code
    // was ever cleared.
    auto idle = [&] {
        if (closed) return cut_phase::closed;
        if (code != model_no_code) return cut_phase::open_after_unlock;
        return cleared ? cut_phase::open_after_clear : cut_phase::open_no_code;
    };
    for (const model_event& e : events) {
        switch (e.kind) {
        case model_event_kind::loop_poll: phase = idle(); break;
        case model_event_kind::button_lit: phase = cut_phase::lamp_held; break;
        case model_event_kind::entry_started:
            entry_kind = e.detail;
            entry_at = e.at_ms;
            phase = entry_kind == model_entry_unlock ? cut_phase::unlock_pause_or_prompt
                                                     : cut_phase::registration_pause_or_prompt;
            break;
        case model_event_kind::entry_finished:
            // A first entry with a positive value leads to the pause before the confirmation;
            // anything else returns to idle.
            phase = entry_kind == model_entry_first && e.value > 0 ? cut_phase::before_confirmation : idle();
            break;
        case model_event_kind::ack_started:
            phase = cut_phase::acknowledgement;
            since = e.at_ms;
            break;
        case model_event_kind::error_signal_started:
            // An error signal starting at the same millisecond as a relock is counted as the
            // relock signal.
            phase = relocked_at == e.at_ms ? cut_phase::relock_signal : cut_phase::error_signal;
            since = e.at_ms;
            break;
        case model_event_kind::penalty_started:
            phase = e.detail == 1 ? cut_phase::penalty_again : cut_phase::penalty;
            break;
        case model_event_kind::penalty_ended: phase = idle(); break;
        case model_event_kind::locked:
            closed = true;
            if (e.detail == 1) relocked_at = e.at_ms;
            break;
        case model_event_kind::unlocked: closed = false; break;
        case model_event_kind::code_changed:
            code = e.value;
            if (code == model_no_code) cleared = true;
            break;
        case model_event_kind::restarted:
            closed = e.detail == 1;
            phase = cut_phase::at_start;
            break;
        case model_event_kind::power_cut: {
            cut_phase where = phase;
            const bool signal = where == cut_phase::acknowledgement || where == cut_phase::error_signal ||
                                where == cut_phase::relock_signal;
            // A signal phase lasting model_ack_ms or longer since it began counts as idle; an
            // acknowledgement begun at 10000 and cut at 10000 plus model_ack_ms is counted in the
            // idle phase.
            if (signal && e.at_ms >= since + model_ack_ms) where = idle();
            if (where == cut_phase::unlock_pause_or_prompt && in_a_window(e.at_ms - entry_at))
                where = cut_phase::unlock_window;
            if (where == cut_phase::registration_pause_or_prompt && in_a_window(e.at_ms - entry_at))
                where = cut_phase::registration_window;
            cov.cuts[static_cast<int>(where)] += 1;
            // A cut is counted by its phase and, if the button was held then, also here.
            if (down_at(t, e.at_ms)) cov.cuts_while_down += 1;
            ++cuts;
            break;
        }
        default: break;
        }
    }
    if (cuts >= 2) cov.runs_with_several_cuts += 1;
}

// Adds one person, the outcome rows, malformed entries, repeated penalties, relocks, registrations
// after an unlock, tick wraps and the cut phases.
void count(const std::vector<model_event>& events, const trial& t, coverage& cov) {
    cov.people += 1;
    int entry_kind = model_entry_unlock;
    bool after_unlock = false;
    for (const model_event& e : events) {
        switch (e.kind) {
        case model_event_kind::outcome: cov.rows[e.value] += 1; break;
        case model_event_kind::entry_started: entry_kind = e.detail; break;
        case model_event_kind::entry_finished:
            // A detail of 1 to digit_positions names the malformed digit's position; other values
            // are not counted.
            if (e.detail >= 1 && e.detail <= digit_positions) cov.malformed[entry_kind][e.detail - 1] += 1;
            break;
        case model_event_kind::penalty_started:
            // Counted when the penalty's value is two or more.
            if (e.value >= 2) cov.penalty_after_penalty += 1;
            break;
        case model_event_kind::locked:
            if (e.detail == 1) cov.relocks += 1;
            after_unlock = false;
            break;
        case model_event_kind::unlocked: after_unlock = true; break;
        case model_event_kind::restarted: after_unlock = false; break;
        case model_event_kind::registration_started:
            // Counted only between an unlock and the next lock or restart.
            if (after_unlock && e.detail == 1) cov.registration_after_unlock += 1;
            break;
        default: break;
        }
    }
    // Summed in 64 bits so a 32-bit overflow shows: first_tick 0xffffff00 plus end_ms 1000 exceeds
    // 0xffffffff and counts as wrapped.
    const std::uint64_t last_tick = static_cast<std::uint64_t>(t.first_tick) + static_cast<std::uint64_t>(t.end_ms);
    if (last_tick > 0xffffffffULL) cov.wrapped_tick += 1;
    count_cuts(events, t, cov);
}

const char* const row_names[] = {
    "open, no code -> closed (registered)",
    "open, no code -> open, no code (0 registered)",
    "open, no code -> open, no code (registration failed)",
    "closed -> open after unlock",
    "closed -> closed (wrong code, penalty)",
    "closed -> closed (malformed, ignored)",
    "open after unlock -> closed (relock)",
    "open after unlock -> closed (new code registered)",
    "open after unlock -> open, no code (0 registered)",
    "open after unlock -> open after unlock (registration failed)",
};
// Keeps the row names in step with model_row's count.
static_assert(sizeof row_names / sizeof row_names[0] == static_cast<int>(model_row::count));

const char* const entry_names[] = {"unlock", "registration", "confirmation"};

const char* const cut_phase_names[] = {
    "at a start, before its first poll",
    "open with no code",
    "open after the code was cleared",
    "closed",
    "open after an unlock",
    "the lamp lit while the button is held",
    "an unlock entry's pause or prompt",
    "an unlock entry's window",
    "a registration entry's pause or prompt",
    "a registration entry's window",
    "the pause before the confirmation",
    "the acknowledgement",
    "the error signal",
    "the relock signal",
    "the penalty",
    "a penalty served again",
};
// Keeps the phase names in step with cut_phase's count.
static_assert(sizeof cut_phase_names / sizeof cut_phase_names[0] == static_cast<int>(cut_phase::count));

}  // namespace

// The order matters: reset, start up, take the origin, schedule the holds and cuts from it, then
// run.
std::vector<model_change> device_changes(const trial& t) {
    std::vector<model_change> out;
    out.reserve(64);
    side = {};
    side.out = &out;
    side.end_ms = t.end_ms;
    vp::settings s;
    s.first_tick = t.first_tick;
    s.keep_record = false;
    s.panel_drawn = on_panel;
    s.power_cut = on_power_cut;
    vp::reset(s);
    safe_start_up();
    side.origin = vp::now();
    // Holds are scheduled in platform time, offset by the origin.
    for (const model_hold& h : t.holds) vp::hold(side.origin + h.from_ms, side.origin + h.to_ms);
    for (const std::int64_t cut : t.cuts)
        if (cut < t.end_ms) vp::cut_power_at(side.origin + cut);
    run_from_start();
    return out;
}

// Cuts at or after end_ms are left out, as device_changes leaves them out.
std::vector<model_change> model_changes(const trial& t, std::vector<model_event>* events) {
    model_cuts& cuts = model_cuts_before_end;
    cuts.clear();
    for (const std::int64_t cut : t.cuts)
        if (cut < t.end_ms) cuts.push_back(cut);
    model_run(t.holds, cuts, t.end_ms, model_all_changes, events != nullptr ? *events : model_own_events);
    // The model reports every setting; only_changes reduces them to what the panel would show.
    return only_changes(model_all_changes);
}

// Both sides of a run.
void play_both(const trial& t, std::vector<model_change>& shown, std::vector<model_change>& predicted) {
    predicted = model_changes(t, &model_events);
    shown = device_changes(t);
}

// A panel difference takes precedence; the promises are checked only when both panels agree.
verdict check_trial(const trial& t, coverage* cov) {
    std::vector<model_change> shown;
    std::vector<model_change> predicted;
    play_both(t, shown, predicted);
    if (cov != nullptr) count(model_events, t, *cov);
    std::string what = difference(shown, predicted);
    if (what.empty()) what = broken_promise(model_events);
    return {what};
}

std::int64_t first_departure_ms(const trial& t) {
    std::vector<model_change> shown;
    std::vector<model_change> predicted;
    play_both(t, shown, predicted);
    return parting_ms(shown, predicted);
}

// Sums every counter field by field.
void add_coverage(coverage& into, const coverage& from) {
    into.people += from.people;
    for (int r = 0; r < static_cast<int>(model_row::count); ++r) into.rows[r] += from.rows[r];
    for (int k = 0; k < entry_kinds; ++k)
        for (int p = 0; p < digit_positions; ++p) into.malformed[k][p] += from.malformed[k][p];
    into.penalty_after_penalty += from.penalty_after_penalty;
    into.relocks += from.relocks;
    into.registration_after_unlock += from.registration_after_unlock;
    into.wrapped_tick += from.wrapped_tick;
    for (int p = 0; p < static_cast<int>(cut_phase::count); ++p) into.cuts[p] += from.cuts[p];
    into.cuts_while_down += from.cuts_while_down;
    into.runs_with_several_cuts += from.runs_with_several_cuts;
}

// Lists every counter, collects those still at zero, then puts the people count first.
std::string coverage_report(const coverage& c) {
    std::string out;
    std::string never;
    auto line = [&](const std::string& name, std::uint64_t n) {
        out += "  " + std::to_string(n) + "  " + name + "\n";
        if (n == 0) never += "  " + name + "\n";
    };
    for (int r = 0; r < static_cast<int>(model_row::count); ++r) line(row_names[r], c.rows[r]);
    for (int k = 0; k < entry_kinds; ++k)
        for (int p = 0; p < digit_positions; ++p)
            line(std::string(entry_names[k]) + " entry malformed at digit " + std::to_string(p + 1),
                 c.malformed[k][p]);
    line("a penalty right after a penalty", c.penalty_after_penalty);
    line("a relock", c.relocks);
    line("a registration while open after an unlock", c.registration_after_unlock);
    line("a run across the tick count's wrap", c.wrapped_tick);
    for (int p = 0; p < static_cast<int>(cut_phase::count); ++p)
        line(std::string("a power cut in ") + cut_phase_names[p], c.cuts[p]);
    line("a power cut while the button is down", c.cuts_while_down);
    line("a run with several power cuts", c.runs_with_several_cuts);
    out = std::to_string(c.people) + " people reached:\n" + out;
    return out + (never.empty() ? "Everything was reached.\n" : "Never reached:\n" + never);
}

// 12345 gives "12.345".
std::string seconds_text(std::int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000));
    return text;
}
