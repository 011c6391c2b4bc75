#include "explore/trial.h"

#include <cstdio>

#include "device/control.h"
#include "model/model_timing.h"
#include "platform/virtual/virtual_platform.h"

namespace {

// The device's side of a run: what the panel showed once the start screen
// was up, as the player of a scenario takes it.
struct device_side {
    std::vector<model_change>* out = nullptr;
    vp::ms origin = 0;
    std::int64_t end_ms = 0;
    bool started = false;
    bool lamp = false;
    bool lock = false;
};

device_side side;

// The model's account, kept from run to run so that its room is not grown
// afresh for every person.
std::vector<model_change> model_all_changes;
std::vector<model_event> model_own_events;
std::vector<model_event> model_events;

void on_panel(vp::ms at, bool lamp_lit, bool lock_closed) {
    at -= side.origin;
    const bool changed = lamp_lit != side.lamp || lock_closed != side.lock;
    side.lamp = lamp_lit;
    side.lock = lock_closed;
    if (!side.started || !changed || at > side.end_ms) return;
    side.out->push_back({at, lamp_lit, lock_closed});
}

bool before_the_end() {
    if (!side.started) {
        side.started = true;
        side.out->push_back({0, side.lamp, side.lock});
    }
    return vp::now() - side.origin < side.end_ms;
}

// Keeps only the changes that change something: the model reports a lamp set
// to what it was, the panel does not.
std::vector<model_change> only_changes(const std::vector<model_change>& all) {
    std::vector<model_change> out;
    out.reserve(all.size());
    for (const model_change& c : all) {
        if (!out.empty() && out.back().lamp_lit == c.lamp_lit && out.back().lock_closed == c.lock_closed) continue;
        out.push_back(c);
    }
    return out;
}

std::string at_text(std::int64_t ms) { return seconds_text(ms) + " s"; }

std::string change_text(const model_change& c) {
    return at_text(c.at_ms) + (c.lamp_lit ? " lit " : " dark ") + (c.lock_closed ? "closed" : "open");
}

// The first place the two timelines part, or "".
std::string difference(const std::vector<model_change>& device, const std::vector<model_change>& model) {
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

// The promises, held against the model's account of the run; the device
// showed the same panel, so they hold for it too.
std::string broken_promise(const std::vector<model_event>& events) {
    std::int64_t code = model_no_code;
    std::int64_t first_entry = -1;           // the registration's first entry, while one runs
    std::int64_t penalty_from = -1;          // end of a well-formed wrong code's entry
    bool closed = false;
    int entry_kind = model_entry_unlock;
    std::int64_t entered = -2;
    std::int64_t entered_at = -1;
    for (const model_event& e : events) {
        switch (e.kind) {
        case model_event_kind::entry_started: entry_kind = e.detail; break;
        case model_event_kind::entry_finished:
            entered = e.value;
            entered_at = e.at_ms;
            if (entry_kind == model_entry_first) first_entry = e.value;
            if (entry_kind == model_entry_unlock && closed && e.value >= 0 && e.value != code)
                penalty_from = e.at_ms;
            break;
        case model_event_kind::loop_poll:
            if (penalty_from >= 0 &&
                e.at_ms < penalty_from + model_error_flashes * (model_error_on_ms + model_error_off_ms) +
                              model_penalty_ms + model_pass_pause_ms)
                return "polled at " + at_text(e.at_ms) + ", within the penalty of the wrong code entered at " +
                       at_text(penalty_from);
            penalty_from = -1;
            break;
        case model_event_kind::unlocked:
            if (!closed || entered_at != e.at_ms || entry_kind != model_entry_unlock || entered != code)
                return "the lock opened at " + at_text(e.at_ms) + " but not at the end of an entry of the code";
            closed = false;
            break;
        case model_event_kind::locked:
            if (code == model_no_code) return "the lock closed at " + at_text(e.at_ms) + " with no code registered";
            closed = true;
            break;
        case model_event_kind::code_changed: {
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

void count(const std::vector<model_event>& events, const trial& t, coverage& cov) {
    cov.people += 1;
    int entry_kind = model_entry_unlock;
    bool after_unlock = false;
    for (const model_event& e : events) {
        switch (e.kind) {
        case model_event_kind::outcome: cov.rows[e.value] += 1; break;
        case model_event_kind::entry_started: entry_kind = e.detail; break;
        case model_event_kind::entry_finished:
            if (e.detail >= 1 && e.detail <= digit_positions) cov.malformed[entry_kind][e.detail - 1] += 1;
            break;
        case model_event_kind::penalty_started:
            if (e.value >= 2) cov.penalty_after_penalty += 1;
            break;
        case model_event_kind::locked:
            if (e.detail == 1) cov.relocks += 1;
            after_unlock = false;
            break;
        case model_event_kind::unlocked: after_unlock = true; break;
        case model_event_kind::registration_started:
            if (after_unlock && e.detail == 1) cov.registration_after_unlock += 1;
            break;
        default: break;
        }
    }
    const std::uint64_t last_tick = static_cast<std::uint64_t>(t.first_tick) + static_cast<std::uint64_t>(t.end_ms);
    if (last_tick > 0xffffffffULL) cov.wrapped_tick += 1;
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
static_assert(sizeof row_names / sizeof row_names[0] == static_cast<int>(model_row::count));

const char* const entry_names[] = {"unlock", "registration", "confirmation"};

}  // namespace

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
    vp::reset(s);
    safe_start_up();
    side.origin = vp::now();
    for (const model_hold& h : t.holds) vp::hold(side.origin + h.from_ms, side.origin + h.to_ms);
    safe_run(before_the_end);
    return out;
}

std::vector<model_change> model_changes(const trial& t, std::vector<model_event>* events) {
    model_run(t.holds, t.end_ms, model_all_changes, events != nullptr ? *events : model_own_events);
    return only_changes(model_all_changes);
}

verdict check_trial(const trial& t, coverage* cov) {
    std::vector<model_event>& events = model_events;
    const std::vector<model_change> predicted = model_changes(t, &events);
    const std::vector<model_change> shown = device_changes(t);
    if (cov != nullptr) count(events, t, *cov);
    std::string what = difference(shown, predicted);
    if (what.empty()) what = broken_promise(events);
    return {what};
}

void add_coverage(coverage& into, const coverage& from) {
    into.people += from.people;
    for (int r = 0; r < static_cast<int>(model_row::count); ++r) into.rows[r] += from.rows[r];
    for (int k = 0; k < entry_kinds; ++k)
        for (int p = 0; p < digit_positions; ++p) into.malformed[k][p] += from.malformed[k][p];
    into.penalty_after_penalty += from.penalty_after_penalty;
    into.relocks += from.relocks;
    into.registration_after_unlock += from.registration_after_unlock;
    into.wrapped_tick += from.wrapped_tick;
}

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
    out = std::to_string(c.people) + " people reached:\n" + out;
    return out + (never.empty() ? "Everything was reached.\n" : "Never reached:\n" + never);
}

std::string seconds_text(std::int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000));
    return text;
}
