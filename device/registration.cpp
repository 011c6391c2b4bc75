#include "device/registration.h"

#include "device/clock.h"
#include "device/lamp_signals.h"
#include "device/panel.h"
#include "device/code_entry.h"

namespace {

constexpr int no_code = 0;
constexpr int pause_before_confirmation_s = 1;

int code = no_code;

}  // namespace

void registration_start() { code = no_code; }

int stored_code() { return code; }

void register_code() {
    const int first = enter_code();
    if (first < 0) {
        signal_error();
        return;
    }
    if (first == no_code) {
        code = no_code;
        flash_ack();
        return;
    }
    pause_seconds(pause_before_confirmation_s);
    const int second = enter_code();
    if (second < 0 || second != first) {
        signal_error();
        return;
    }
    code = first;
    lock_safe();
    flash_ack();
}
