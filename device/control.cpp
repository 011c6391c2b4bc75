#include "device/control.h"

#include "device/button.h"
#include "device/clock.h"
#include "device/code_entry.h"
#include "device/lamp_signals.h"
#include "device/panel.h"
#include "device/registration.h"
#include "platform/platform.h"

namespace {

constexpr int pass_pause_s = 1;
constexpr int relock_passes = 30;
constexpr int penalty_s = 300;
constexpr int no_code = 0;

// Everything the safe remembers, in one place: a reset is one assignment.
// While it is open with a code, the countdown runs from relock_passes to 0;
// it is never closed without a code. A penalty the last run began and the
// power cut short is due at the start: served whole, since nothing counts
// time while the power is off.
struct safe_state {
    int code = no_code;
    int locked = 0;
    int relock_countdown = 0;
    int penalty_due = 0;
};

safe_state safe;

// A penalty is kept as begun before its error signal, so that no cut, however
// early, lets the next start skip it, and as served only at its end. Nothing
// counts during it: a press it hid is asked for and dropped at its end, so
// that only a press made, or still held, after it starts an entry.
void serve_penalty() {
    pause_seconds(penalty_s);
    button_pressed();
    platform_keep({.code = safe.code, .penalty_unserved = 0});
}

// The lamp answers a press at once and stays lit while the button is held, so
// the user knows to let go; entry starts on release. Between polls the loop
// sleeps until the button changes, which is the only thing it waits for.
void light_until_released() {
    set_lamp_indicator(1);
    while (button_pressed() != 0) wait_for_button();
    set_lamp_indicator(0);
}

void try_unlock() {
    light_until_released();
    const int entered = enter_code();
    if (entered == safe.code) {
        unlock_safe();
        flash_ack();
        safe.relock_countdown = relock_passes;
    } else if (entered >= 0) {
        platform_keep({.code = safe.code, .penalty_unserved = 1});
        signal_error();
        serve_penalty();
    }
    // A malformed entry while closed is ignored: no signal, no penalty.
}

// A registration that agreed on a code stores it; any code but 0 locks the
// safe before the acknowledgement, which 0 (clearing the code) gets alone.
void try_register() {
    light_until_released();
    const int agreed = register_code();
    if (agreed < 0) return;
    safe.code = agreed;
    platform_keep({.code = agreed, .penalty_unserved = 0});
    if (agreed != no_code) lock_safe();
    flash_ack();
}

}  // namespace

// A code kept through a power cut comes back locked, whatever the lock was
// when the power went: a safe that fails open is no safe.
bool safe_start_up() {
    clock_start();
    const platform_kept kept = platform_kept_state();
    const int locked = kept.code != no_code ? 1 : 0;
    safe = {.code = kept.code, .locked = locked, .penalty_due = locked != 0 ? kept.penalty_unserved : 0};
    return panel_start();
}

// The status line after the start screen is as after a wrong code's error
// signal (the lamp dark, the lock closed) while an unserved penalty is served.
void safe_begin() {
    safe.relock_countdown = 0;
    show_start_screen();
    set_lock_indicator(safe.locked);
    if (safe.penalty_due != 0) {
        safe.penalty_due = 0;
        serve_penalty();
    }
}

void safe_pass() {
    pause_seconds(pass_pause_s);
    const int pressed = button_pressed();
    if (safe.locked != 0) {
        if (pressed != 0) try_unlock();
        return;
    }
    if (pressed != 0) {
        try_register();
    } else if (safe.code != no_code) {
        safe.relock_countdown -= 1;
        if (safe.relock_countdown == 0) {
            lock_safe();
            signal_error();
        }
    }
}

void safe_run(bool (*go_on)()) {
    safe_begin();
    while (go_on()) safe_pass();
}

void lock_safe() {
    safe.locked = 1;
    set_lock_indicator(1);
}

void unlock_safe() {
    safe.locked = 0;
    set_lock_indicator(0);
}

int is_locked() { return safe.locked; }
