#pragma once
// An independent model of the one-button safe: from the button's holds alone it
// predicts every change of the lamp and the lock, in virtual milliseconds, and
// tells what the safe did on the way so that a simulator can check invariants.
// The power may also be cut at given instants: the safe starts again there
// with only what a board keeps (the code, and a penalty begun and not served).

#include <cstdint>
#include <vector>

// The button is down for from_ms <= t < to_ms. Holds are sorted, do not overlap
// and are at least 1 ms apart; a hold with to_ms <= from_ms is no press at all.
struct model_hold {
    std::int64_t from_ms;
    std::int64_t to_ms;
};

// The panel right after one change at at_ms. Several changes may share one instant.
struct model_change {
    std::int64_t at_ms;
    bool lamp_lit;
    bool lock_closed;
};

// Rows of the safe's life as the user sees it: which way an attempt or an idle
// countdown took the safe. Emitted once per finished attempt (kind outcome).
enum class model_row : int {
    no_code_registered,              // open, no code -> closed: both entries agree on a nonzero code
    no_code_registered_zero,         // open, no code -> open, no code: 0 entered, acknowledged
    no_code_registration_failed,     // open, no code -> open, no code: error signal
    closed_unlocked,                 // closed -> open after unlock: entry equals the code
    closed_wrong_code,               // closed -> closed: well-formed wrong code, penalty
    closed_malformed,                // closed -> closed: a digit of ten or more, ignored
    unlocked_relocked,               // open after unlock -> closed: countdown ran out
    unlocked_registered,             // open after unlock -> closed: a new nonzero code
    unlocked_registered_zero,        // open after unlock -> open, no code: 0 entered
    unlocked_registration_failed,    // open after unlock -> open after unlock: error signal
    count
};

enum class model_event_kind : int {
    loop_poll,               // value: 1 when the once-a-second poll saw the button; detail: 1 when closed
    button_lit,              // the poll saw the button, lamp lit until release; detail: 1 when closed
    entry_started,           // detail: which entry (model_entry_unlock / _first / _confirm)
    window_closed,           // value: presses counted; detail: digit position 1..3
    entry_finished,          // value: code entered or -1; detail: malformed digit position 1..3, else 0
    code_changed,            // value: new stored code; detail: old stored code
    locked,                  // the lock closed; value: stored code at that moment; detail: 1 relock, 0 registration
    unlocked,                // the lock opened; value: the entry that matched (== stored code)
    countdown_tick,          // an idle open pass with a code; value: passes left after it
    ack_started,             // lamp lit for one second
    error_signal_started,    // ten rapid blinks
    penalty_started,         // value: how many penalties in a row, this one included; detail: 1 when
                             // served again whole at a start, since a cut came before its end
    penalty_ended,
    registration_started,    // detail: 1 when a code was stored (open after an unlock)
    registration_failed,     // detail: 1 first entry malformed, 2 confirmation malformed, 3 entries differ
    outcome,                 // value: a model_row
    power_cut,               // the power went; everything not kept is lost
    restarted,               // the start after a cut; value: the code kept; detail: 1 when it comes back closed
};

inline constexpr int model_entry_unlock = 0;
inline constexpr int model_entry_first = 1;
inline constexpr int model_entry_confirm = 2;

struct model_event {
    std::int64_t at_ms;
    model_event_kind kind;
    std::int64_t value;
    int detail;
};

// One stretch of the run in one phase of the machine, from its start to its
// deadline, with what the phase's end and the button's edges in it depend on;
// for a checker that places an edge at every instant where it matters.
enum class model_phase : int {
    pass_pause,          // the loop's pause; its deadline is the poll
    lit_until_release,   // the poll saw the button; no deadline
    entry_pause,
    blink_lit,
    blink_dark,
    window_pause,        // dark before a window; its deadline is the opening poll
    window,              // its deadline is the closing poll
    digit_pause,         // its deadline judges the digit
    confirm_pause,
    ack,
    penalty,
};

inline constexpr int model_blink_prompt = 0;  // model_span::blink
inline constexpr int model_blink_error = 1;   // then the next pass
inline constexpr int model_blink_error_then_penalty = 2;

struct model_span {
    std::int64_t from_ms;
    std::int64_t deadline_ms;  // -1 when none
    model_phase phase;
    bool locked;
    bool has_code;
    bool after_unlock;         // the registration began while open with a code
    int entry;                 // model_entry_*, in an entry's phases
    int digit;                 // 0-based, in an entry's phases
    int blink;                 // model_blink_*, while the lamp blinks
    int flashes_left;          // this flash included, while the lamp blinks
    int countdown;             // idle passes left before the relock, open with a code
};

// Instants at which the power is cut, sorted and distinct. A cut comes before
// anything else at its instant: the run it ends sees no edge and reaches no
// deadline there. The safe starts again at once, at the same instant: the lamp
// dark, the lock closed exactly when a code is kept, an unserved penalty served
// whole before the first poll. The button is the world's and stays as it is; a
// press made and let go before the cut is forgotten, but a button down at the
// cut counts as pressed since the start, so the first poll after it sees a
// press even if the button came up before that poll.
using model_cuts = std::vector<std::int64_t>;

// Every change of the panel from time 0 up to and including end_ms, first element (0, dark, open).
std::vector<model_change> model_predict(const std::vector<model_hold>& holds, std::int64_t end_ms);
std::vector<model_change> model_predict(const std::vector<model_hold>& holds, const model_cuts& cuts,
                                        std::int64_t end_ms);

// The same run, also giving the model's own account of what happened up to end_ms.
void model_run(const std::vector<model_hold>& holds, std::int64_t end_ms,
               std::vector<model_change>& changes, std::vector<model_event>& events);
void model_run(const std::vector<model_hold>& holds, const model_cuts& cuts, std::int64_t end_ms,
               std::vector<model_change>& changes, std::vector<model_event>& events);

// The same run as the phases it went through, each as it began, up to end_ms.
void model_trace(const std::vector<model_hold>& holds, const model_cuts& cuts, std::int64_t end_ms,
                 std::vector<model_span>& spans);
