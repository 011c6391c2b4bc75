// One simulated person's presses played twice, through the real device on the
// virtual platform and through the model of the rules, and held against each
// other and against the promises that make the device a safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/rules_model.h"

// A run to play: the button's holds, in milliseconds from the start screen,
// the power cuts (sorted, distinct, before the end, on no press or release),
// the end of the run, and the tick count the platform starts at.
struct trial {
    std::vector<model_hold> holds;
    std::int64_t end_ms = 0;
    std::uint32_t first_tick = 0;
    model_cuts cuts;
};

// Malformed entries, by which entry (unlock, first, confirmation) and which
// digit position was ten or more.
inline constexpr int entry_kinds = 3;
inline constexpr int digit_positions = 3;

// Where a power cut fell, as the model's account tells it.
enum class cut_phase : int {
    at_start,                // from a start to its first poll
    open_no_code,            // idle, open, no code ever registered
    open_after_clear,        // idle, open, the code cleared with 0
    closed,                  // idle, closed
    open_after_unlock,       // idle, open, counting down to the relock
    lamp_held,               // the lamp lit while the button is held
    unlock_pause_or_prompt,  // an unlock entry, outside its windows
    unlock_window,
    registration_pause_or_prompt,  // a first or confirmation entry, outside its windows
    registration_window,
    before_confirmation,
    acknowledgement,
    error_signal,
    relock_signal,
    penalty,
    penalty_again,           // a penalty served again after an earlier cut
    count
};

// What the runs reached, so that a campaign can say what it never reached.
struct coverage {
    std::uint64_t people = 0;
    std::uint64_t rows[static_cast<int>(model_row::count)] = {};
    std::uint64_t malformed[entry_kinds][digit_positions] = {};
    std::uint64_t penalty_after_penalty = 0;
    std::uint64_t relocks = 0;
    std::uint64_t registration_after_unlock = 0;
    std::uint64_t wrapped_tick = 0;
    std::uint64_t cuts[static_cast<int>(cut_phase::count)] = {};
    std::uint64_t cuts_while_down = 0;
    std::uint64_t runs_with_several_cuts = 0;
};

void add_coverage(coverage& into, const coverage& from);
// Milliseconds as a scenario writes its times: seconds to the millisecond
// ("12.345").
std::string seconds_text(std::int64_t ms);

// Every counter, one a line, then the names of those still at zero.
std::string coverage_report(const coverage& c);

// What a run came to: empty `what` when everything held.
struct verdict {
    std::string what;
    bool failed() const { return !what.empty(); }
};

// The panel's changes as the device showed them, from (0, dark, open) up to
// and including the end; a change that changes nothing is left out.
std::vector<model_change> device_changes(const trial& t);
// The same as the model predicts them, with its account of the run.
std::vector<model_change> model_changes(const trial& t, std::vector<model_event>* events);

// Plays the trial both ways and checks it; counts what it reached into cov
// when cov is not nullptr.
verdict check_trial(const trial& t, coverage* cov);

// The millisecond at which the device's panel first parts from the model's,
// or -1 when it does not (the run may still break a promise).
std::int64_t first_departure_ms(const trial& t);
