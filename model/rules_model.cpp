// The safe as a state machine over two kinds of event in virtual time: a timer
// deadline reached, and a button edge. Time jumps from one event to the next.
//
// Phases and what moves them on (deadline = the phase's timer ran out):
//
//   phase              event         action                                     next phase
//   -----------------  ------------  -----------------------------------------  ----------------------------
//   pass_pause         deadline      poll; seen: lamp lit, poll again at once   lit_until_release
//                                      ... and if already up: lamp dark         entry_pause
//                                    closed, not seen                           pass_pause
//                                    open, no code, not seen                    pass_pause
//                                    open, code, not seen: countdown - 1        pass_pause
//                                      ... countdown at 0: lock, error signal   blink_lit (then pass_pause)
//   lit_until_release  release       poll sees it up: lamp dark, entry begins   entry_pause
//   entry_pause        deadline      prompt for digit d: d+1 flashes            blink_lit (then window_pause)
//   blink_lit          deadline      lamp dark                                  blink_dark
//   blink_dark         deadline      flashes left: lamp lit                     blink_lit
//                                    none left: what the blink was for          window_pause / pass_pause / penalty
//   window_pause       deadline      lamp lit, opening poll (not counted)       window
//   window             press/release poll; up -> down counts one press          window
//   window             deadline      last poll, lamp dark                       digit_pause
//   digit_pause        deadline      sum too big: entry ends with -1            (entry's end)
//                                    more digits: next prompt                   blink_lit (then window_pause)
//                                    last digit: entry ends with the sum        (entry's end)
//   confirm_pause      deadline      confirmation entry begins                  entry_pause
//   ack                deadline      lamp dark                                  pass_pause
//   penalty            deadline      presses made in it forgotten               pass_pause
//
// Entry's end, by which entry it was:
//   unlock   equal to the code: unlock, ack, countdown 30           ack
//            well-formed but wrong: error signal, then penalty      blink_lit (then penalty)
//            malformed: nothing                                     pass_pause
//   first    malformed: error signal                                blink_lit (then pass_pause)
//            0: the code becomes 0, ack                             ack
//            otherwise: a pause before the confirmation             confirm_pause
//   confirm  malformed or different: error signal                   blink_lit (then pass_pause)
//            equal: the code becomes it, lock, ack                  ack
//
// Edges in any other phase only set the button's memory of a press, which the
// next poll reads. Edges at a deadline's instant are taken first, so the poll at
// that instant sees them.
//
// A power cut, in any phase, comes before every edge and deadline at its instant:
//   lamp dark; everything but the code and an unserved penalty is lost; the
//   button's memory is whether it is down at the cut; the lock closed exactly
//   when a code is kept. Unserved penalty: served whole                 penalty
//                                     otherwise                          pass_pause
// A penalty is unserved from the end of the wrong code's entry to the end of
// its five minutes: a cut in its error signal or in the penalty serves it again.

#include "model/rules_model.h"

#include "model/model_button.h"
#include "model/model_timing.h"

namespace {

using phase = model_phase;

enum class after_blink { window_pause, next_pass, penalty };

class safe_machine {
public:
    safe_machine(const std::vector<model_hold>& holds, const model_cuts& cuts, std::vector<model_change>& changes,
                 std::vector<model_event>* events)
        : button_(holds), cuts_(cuts), changes_(changes), events_(events) {}

    void trace_into(std::vector<model_span>* spans) { spans_ = spans; }

    void run(std::int64_t end_ms) {
        // The start screen's status line: lamp dark, lock open, at time 0.
        changes_.push_back({0, false, false});
        go_to(phase::pass_pause, model_pass_pause_ms);
        for (;;) {
            const std::int64_t cut_at = next_cut_ < cuts_.size() ? cuts_[next_cut_] : model_never_ms;
            const std::int64_t edge_at = button_.next_edge_at();
            if (cut_at <= edge_at && cut_at <= deadline_) {
                if (cut_at == model_never_ms || cut_at > end_ms) return;
                if (cut_at > now_) now_ = cut_at;
                ++next_cut_;
                on_cut();
                continue;
            }
            if (edge_at <= deadline_) {
                if (edge_at == model_never_ms || edge_at > end_ms) return;
                if (edge_at > now_) now_ = edge_at;
                on_edge();
            } else {
                if (deadline_ > end_ms) return;
                now_ = deadline_;
                on_deadline();
            }
        }
    }

private:
    void on_edge() {
        button_.take_edge();
        switch (phase_) {
        case phase::window:
            // The window polls without pause, so it sees every edge at its instant.
            count_poll();
            break;
        case phase::lit_until_release:
            // The release wait polls without pause; the first poll that sees the
            // button up puts the lamp out.
            if (!button_.poll()) end_of_hold();
            break;
        default:
            // Nothing polls here: the button only remembers a press for the next poll.
            break;
        }
    }

    void on_deadline() {
        switch (phase_) {
        case phase::pass_pause: pass_poll(); break;
        case phase::entry_pause: start_prompt(); break;
        case phase::blink_lit:
            set_lamp(false);
            go_to(phase::blink_dark, blink_off_ms_);
            break;
        case phase::blink_dark:
            if (--flashes_left_ > 0) {
                set_lamp(true);
                go_to(phase::blink_lit, blink_on_ms_);
            } else {
                end_of_blink();
            }
            break;
        case phase::window_pause: open_window(); break;
        case phase::window: close_window(); break;
        case phase::digit_pause: judge_digit(); break;
        case phase::confirm_pause: start_entry(model_entry_confirm); break;
        case phase::ack:
            set_lamp(false);
            next_pass();
            break;
        case phase::penalty:
            // Nothing counts in the penalty: a press made in it is forgotten at
            // its end, and only one made, or still held, after it is seen.
            button_.forget_presses();
            penalty_unserved_ = false;
            emit(model_event_kind::penalty_ended, 0, 0);
            next_pass();
            break;
        case phase::lit_until_release: break;  // has no deadline
        }
    }

    // --- a power cut, and the start after it -------------------------------

    // The run stops wherever it was and the safe starts again at the same
    // instant from what a board keeps.
    void on_cut() {
        emit(model_event_kind::power_cut, 0, 0);
        set_lamp(false);
        button_.cut_power_at(now_);
        relock_countdown_ = 0;
        entry_ = model_entry_unlock;
        digit_ = 0;
        sum_ = 0;
        first_value_ = 0;
        registration_after_unlock_ = false;
        held_ = false;
        presses_ = 0;
        flashes_left_ = 0;
        // A safe that fails open is no safe: a kept code comes back locked.
        const bool closed = stored_code_ != model_no_code;
        if (closed != locked_) {
            locked_ = closed;
            changes_.push_back({now_, lamp_lit_, locked_});
        }
        emit(model_event_kind::restarted, stored_code_, locked_ ? 1 : 0);
        if (penalty_unserved_) {
            // Nothing counts time while the power is off, so the whole five minutes are due.
            emit(model_event_kind::penalty_started, penalties_in_row_, 1);
            go_to(phase::penalty, model_penalty_ms);
            return;
        }
        next_pass();
    }

    // --- the control loop ---------------------------------------------------

    // Once a second the loop looks at the button once; what a press means depends on the lock.
    void pass_poll() {
        const bool seen = button_.poll();
        emit(model_event_kind::loop_poll, seen ? 1 : 0, locked_ ? 1 : 0);
        if (seen) {
            emit(model_event_kind::button_lit, 0, locked_ ? 1 : 0);
            if (!locked_) {
                registration_after_unlock_ = stored_code_ != model_no_code;
                emit(model_event_kind::registration_started, 0, registration_after_unlock_ ? 1 : 0);
            }
            // The lamp answers the press and stays lit for as long as the button is held.
            set_lamp(true);
            go_to_until_release();
            if (!button_.poll()) end_of_hold();
            return;
        }
        // Only an opened safe with a code counts idle passes down; a registration pass does not.
        if (!locked_ && stored_code_ != model_no_code) {
            --relock_countdown_;
            emit(model_event_kind::countdown_tick, relock_countdown_, 0);
            if (relock_countdown_ == 0) {
                // The safe closes itself, then tells the user with the error signal.
                set_lock(true, true);
                outcome(model_row::unlocked_relocked);
                start_error_signal(after_blink::next_pass);
                return;
            }
        }
        next_pass();
    }

    // The release puts the lamp out; what is entered next depends on the lock.
    void end_of_hold() {
        set_lamp(false);
        start_entry(locked_ ? model_entry_unlock : model_entry_first);
    }

    void next_pass() { go_to(phase::pass_pause, model_pass_pause_ms); }

    // --- code entry ---------------------------------------------------------

    void start_entry(int which) {
        entry_ = which;
        digit_ = 0;
        sum_ = 0;
        emit(model_event_kind::entry_started, 0, which);
        go_to(phase::entry_pause, model_entry_opening_pause_ms);
    }

    // The lamp blinks as many times as the position of the digit that is due.
    void start_prompt() {
        start_blink(digit_ + 1, model_prompt_on_ms, model_prompt_off_ms[digit_], after_blink::window_pause);
    }

    // Whatever the opening poll sees is the starting state and never a press: a press
    // made during the prompt or the pause before it is not counted.
    void open_window() {
        set_lamp(true);
        held_ = button_.poll();
        presses_ = 0;
        // The counting loop's first poll comes at the same instant as the opening poll.
        count_poll();
        go_to(phase::window, model_window_ms);
    }

    // A press is the button seen down after being seen up.
    void count_poll() {
        if (!held_) {
            if (button_.poll()) {
                held_ = true;
                ++presses_;
            }
        } else if (!button_.poll()) {
            held_ = false;
        }
    }

    // The window polls once more at its closing instant, so a press then still counts.
    void close_window() {
        count_poll();
        set_lamp(false);
        emit(model_event_kind::window_closed, presses_, digit_ + 1);
        go_to(phase::digit_pause, model_digit_pause_ms);
    }

    // The digit is judged after the pause that follows its window: ten or more presses
    // spoil the entry there and the later digits are not asked for.
    void judge_digit() {
        sum_ += presses_ * model_place[digit_];
        if (sum_ >= model_bound[digit_]) {
            end_of_entry(-1, digit_ + 1);
            return;
        }
        if (++digit_ < model_digits) {
            start_prompt();
        } else {
            end_of_entry(sum_, 0);
        }
    }

    void end_of_entry(std::int64_t value, int malformed_digit) {
        emit(model_event_kind::entry_finished, value, malformed_digit);
        switch (entry_) {
        case model_entry_unlock: end_of_unlock_attempt(value); break;
        case model_entry_first: end_of_first_entry(value); break;
        default: end_of_confirmation(value); break;
        }
    }

    // --- unlocking ------------------------------------------------------------

    void end_of_unlock_attempt(std::int64_t value) {
        if (value == stored_code_) {
            set_lock(false, false);
            penalties_in_row_ = 0;
            outcome(model_row::closed_unlocked);
            // The countdown is set after the acknowledgement; nothing reads it before then.
            relock_countdown_ = model_relock_passes;
            start_ack();
        } else if (value >= 0) {
            // A well-formed wrong code (0 included, which is never a stored code while closed).
            // Its penalty is owed from here: a cut during the error signal does not escape it.
            penalty_unserved_ = true;
            outcome(model_row::closed_wrong_code);
            start_error_signal(after_blink::penalty);
        } else {
            // A malformed entry while closed is ignored: no signal, no penalty.
            penalties_in_row_ = 0;
            outcome(model_row::closed_malformed);
            next_pass();
        }
    }

    // --- registration ---------------------------------------------------------

    void end_of_first_entry(std::int64_t value) {
        if (value < 0) {
            emit(model_event_kind::registration_failed, 0, 1);
            outcome(registration_after_unlock_ ? model_row::unlocked_registration_failed
                                               : model_row::no_code_registration_failed);
            start_error_signal(after_blink::next_pass);
        } else if (value == model_no_code) {
            // Entering 0 clears the code at once: no confirmation, and the lock stays open.
            set_code(model_no_code);
            outcome(registration_after_unlock_ ? model_row::unlocked_registered_zero
                                               : model_row::no_code_registered_zero);
            start_ack();
        } else {
            first_value_ = value;
            go_to(phase::confirm_pause, model_confirm_pause_ms);
        }
    }

    void end_of_confirmation(std::int64_t value) {
        if (value < 0 || value != first_value_) {
            // The code stored before stays, and an opened safe keeps counting down where it stopped.
            emit(model_event_kind::registration_failed, 0, value < 0 ? 2 : 3);
            outcome(registration_after_unlock_ ? model_row::unlocked_registration_failed
                                               : model_row::no_code_registration_failed);
            start_error_signal(after_blink::next_pass);
            return;
        }
        set_code(first_value_);
        set_lock(true, false);
        outcome(registration_after_unlock_ ? model_row::unlocked_registered : model_row::no_code_registered);
        start_ack();
    }

    // --- lamp signals ---------------------------------------------------------

    void start_blink(int flashes, std::int64_t on_ms, std::int64_t off_ms, after_blink then) {
        flashes_left_ = flashes;
        blink_on_ms_ = on_ms;
        blink_off_ms_ = off_ms;
        after_blink_ = then;
        set_lamp(true);
        go_to(phase::blink_lit, on_ms);
    }

    void start_error_signal(after_blink then) {
        emit(model_event_kind::error_signal_started, 0, 0);
        start_blink(model_error_flashes, model_error_on_ms, model_error_off_ms, then);
    }

    void end_of_blink() {
        switch (after_blink_) {
        case after_blink::window_pause: go_to(phase::window_pause, model_digit_pause_ms); break;
        case after_blink::next_pass: next_pass(); break;
        case after_blink::penalty:
            // Five minutes in which nothing polls the button.
            emit(model_event_kind::penalty_started, ++penalties_in_row_, 0);
            go_to(phase::penalty, model_penalty_ms);
            break;
        }
    }

    void start_ack() {
        emit(model_event_kind::ack_started, 0, 0);
        set_lamp(true);
        go_to(phase::ack, model_ack_ms);
    }

    // --- panel, code and bookkeeping -----------------------------------------

    void set_lamp(bool lit) {
        if (lit == lamp_lit_) return;  // a redraw that changes nothing is not a change
        lamp_lit_ = lit;
        changes_.push_back({now_, lamp_lit_, locked_});
    }

    void set_lock(bool closed, bool relock) {
        const bool changed = closed != locked_;
        locked_ = closed;
        if (changed) changes_.push_back({now_, lamp_lit_, locked_});
        if (closed) {
            emit(model_event_kind::locked, stored_code_, relock ? 1 : 0);
        } else {
            emit(model_event_kind::unlocked, stored_code_, 0);
        }
    }

    void set_code(std::int64_t code) {
        emit(model_event_kind::code_changed, code, static_cast<int>(stored_code_));
        stored_code_ = code;
    }

    void outcome(model_row row) { emit(model_event_kind::outcome, static_cast<std::int64_t>(row), 0); }

    void emit(model_event_kind kind, std::int64_t value, int detail) {
        if (events_ != nullptr) events_->push_back({now_, kind, value, detail});
    }

    void go_to(phase next, std::int64_t after_ms) {
        phase_ = next;
        deadline_ = now_ + after_ms;
        // Checked here: the idle hours of a run go through this millions of times.
        if (spans_ != nullptr) trace();
    }

    void go_to_until_release() {
        phase_ = phase::lit_until_release;
        deadline_ = model_never_ms;
        if (spans_ != nullptr) trace();
    }

    void trace() {
        const bool blinking = phase_ == phase::blink_lit || phase_ == phase::blink_dark;
        const int blink = after_blink_ == after_blink::window_pause ? model_blink_prompt
                          : after_blink_ == after_blink::penalty    ? model_blink_error_then_penalty
                                                                    : model_blink_error;
        spans_->push_back({now_, deadline_ == model_never_ms ? -1 : deadline_, phase_, locked_,
                           stored_code_ != model_no_code, registration_after_unlock_, entry_, digit_,
                           blinking ? blink : -1, blinking ? flashes_left_ : 0, relock_countdown_});
    }

    model_button button_;
    const model_cuts& cuts_;
    std::size_t next_cut_ = 0;
    std::vector<model_change>& changes_;
    std::vector<model_event>* events_;
    std::vector<model_span>* spans_ = nullptr;

    std::int64_t now_ = 0;
    phase phase_ = phase::pass_pause;
    std::int64_t deadline_ = 0;

    bool lamp_lit_ = false;
    bool locked_ = false;
    std::int64_t stored_code_ = model_no_code;
    int relock_countdown_ = 0;

    int entry_ = model_entry_unlock;
    int digit_ = 0;
    std::int64_t sum_ = 0;
    std::int64_t first_value_ = 0;
    bool registration_after_unlock_ = false;

    bool held_ = false;
    std::int64_t presses_ = 0;

    int flashes_left_ = 0;
    std::int64_t blink_on_ms_ = 0;
    std::int64_t blink_off_ms_ = 0;
    after_blink after_blink_ = after_blink::next_pass;

    int penalties_in_row_ = 0;
    bool penalty_unserved_ = false;  // kept through a cut, with the code
};

const model_cuts no_cuts;


}  // namespace

void model_run(const std::vector<model_hold>& holds, const model_cuts& cuts, std::int64_t end_ms,
               std::vector<model_change>& changes, std::vector<model_event>& events) {
    changes.clear();
    events.clear();
    safe_machine(holds, cuts, changes, &events).run(end_ms);
}

void model_run(const std::vector<model_hold>& holds, std::int64_t end_ms,
               std::vector<model_change>& changes, std::vector<model_event>& events) {
    model_run(holds, no_cuts, end_ms, changes, events);
}

std::vector<model_change> model_predict(const std::vector<model_hold>& holds, const model_cuts& cuts,
                                        std::int64_t end_ms) {
    std::vector<model_change> changes;
    safe_machine(holds, cuts, changes, nullptr).run(end_ms);
    return changes;
}

std::vector<model_change> model_predict(const std::vector<model_hold>& holds, std::int64_t end_ms) {
    return model_predict(holds, no_cuts, end_ms);
}

void model_trace(const std::vector<model_hold>& holds, const model_cuts& cuts, std::int64_t end_ms,
                 std::vector<model_span>& spans) {
    std::vector<model_change> changes;
    spans.clear();
    safe_machine machine(holds, cuts, changes, nullptr);
    machine.trace_into(&spans);
    machine.run(end_ms);
}
