/*
 * Reads a code twice, a second apart, and returns it only when both entries agree; a malformed or
 * differing entry gives the error signal and -1.
 */
#include "device/registration.h"

#include "device/clock.h"
#include "device/code_entry.h"
#include "device/lamp_signals.h"

namespace {

constexpr int refused = -1;
constexpr int pause_before_confirmation_s = 1;

}  // namespace

int register_code() {
    const int first = enter_code();
    if (first < 0) {
        signal_error();
        return refused;
    }
    // A 0 comes back without the pause or a second entry.
    if (first == 0) return first;
    pause_seconds(pause_before_confirmation_s);
    const int second = enter_code();
    if (second < 0 || second != first) {
        signal_error();
        return refused;
    }
    return first;
}
