/*
 * Turns the panel's lamp into timed patterns: blink alternates lit and dark through wait_ms, and
 * the error and acknowledgement signals are fixed uses of blink and pause_seconds.
 */
#include "device/lamp_signals.h"

#include "device/clock.h"
#include "device/panel.h"

namespace {

constexpr int error_flashes = 10;
constexpr int error_on_ms = 50;
constexpr int error_off_ms = 50;
constexpr int ack_seconds = 1;

}  // namespace

void blink(int flashes, int on_ms, int off_ms) {
    // Each flash ends on its dark wait, so every pattern leaves the lamp dark; zero or negative
    // flashes change nothing.
    for (int i = 0; i < flashes; ++i) {
        set_lamp_indicator(1);
        wait_ms(on_ms);
        set_lamp_indicator(0);
        wait_ms(off_ms);
    }
}

void signal_error() { blink(error_flashes, error_on_ms, error_off_ms); }

void flash_ack() {
    set_lamp_indicator(1);
    pause_seconds(ack_seconds);
    set_lamp_indicator(0);
}
