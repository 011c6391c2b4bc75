#include "device/control.h"

#include "device/button.h"
#include "device/clock.h"
#include "device/lamp_signals.h"
#include "device/panel.h"
#include "device/code_entry.h"
#include "device/registration.h"

namespace {

constexpr int pass_pause_s = 1;
constexpr int relock_passes = 30;
constexpr int penalty_s = 300;

// The lamp answers a press at once and stays lit while the button is held, so
// the user knows to let go; entry starts on release. Between polls the loop
// sleeps until the button changes, which is the only thing it waits for.
void light_until_released() {
    set_lamp_indicator(1);
    while (button_pressed() != 0) wait_for_button();
    set_lamp_indicator(0);
}

void try_unlock(int& relock_countdown) {
    light_until_released();
    const int entered = enter_code();
    if (entered == stored_code()) {
        unlock_safe();
        flash_ack();
        relock_countdown = relock_passes;
    } else if (entered >= 0) {
        signal_error();
        pause_seconds(penalty_s);
    }
    // A malformed entry while closed is ignored: no signal, no penalty.
}

}  // namespace

bool safe_start_up() {
    clock_start();
    registration_start();
    return panel_start();
}

void safe_begin(int& relock_countdown) {
    relock_countdown = 0;
    show_start_screen();
    set_lock_indicator(is_locked());
}

void safe_pass(int& relock_countdown) {
    pause_seconds(pass_pause_s);
    const int pressed = button_pressed();
    if (is_locked() != 0) {
        if (pressed != 0) try_unlock(relock_countdown);
        return;
    }
    if (pressed != 0) {
        light_until_released();
        register_code();
    } else if (stored_code() != 0) {
        relock_countdown -= 1;
        if (relock_countdown == 0) {
            lock_safe();
            signal_error();
        }
    }
}
