// The pin is sampled only in the tick interrupt, so a change of level is
// seen at the next millisecond tick. The debouncer turns samples into
// presses and releases, exact as a console's key events are; the shared
// waits (platform/button/waits.h) keep them as the seam's button, and this
// file is their driver: a press that came and went between two queries
// still answers once.

#include "platform/microbit/button.h"

#include "platform/button/waits.h"

#include "platform/microbit/clock.h"
#include "platform/cortex_m/debounce.h"
#include "platform/microbit/hardware.h"
#include "platform/cortex_m/sleep.h"

// The safe's waits call this as they go to sleep with nothing left to do,
// the pins and the console as the work so far left them: a place for a
// debugger to stop (the player of scenarios in QEMU starts its clock there).
// Empty; the asm keeps the compiler from dropping the call.
extern "C" __attribute__((noinline, used)) void safe_sleep_here() { __asm__ volatile("" ::: "memory"); }

namespace {

// What the interrupt saw of the button since the waits last took it in:
// debounced edges alternate, so whether any came, whether one was a press,
// and where the last one left the button say all that the button's state
// needs.
struct edges {
    bool any = false;
    bool pressed = false;
    bool down = false;
};

struct button_state {
    std::uint8_t pin = 0;
    debouncer contacts{};
    edges pending{};  // shared with the interrupt: touched with interrupts off
};

button_state state;

std::int64_t now_us() { return static_cast<std::int64_t>(with_interrupts_off(clock_now_us)); }

// A press over a key already down needs the release that came between.
void take(const edges& taken) {
    if (!taken.any) return;
    const auto at_us = static_cast<std::uint64_t>(now_us());
    if (taken.pressed) {
        waits_take(key_input::release, at_us);
        waits_take(key_input::press, at_us);
    }
    if (!taken.down) waits_take(key_input::release, at_us);
}

// Sleeps until an edge comes or the deadline's tick is counted; the look and
// the sleep run with interrupts masked, so no wake is lost (sleep.h).
void take_input_until(std::int64_t deadline_us, bool) {
    edges taken{};
    bool told = false;
    sleep_until(
        [&] {
            if (state.pending.any || static_cast<std::int64_t>(clock_now_us()) >= deadline_us) return true;
            if (!told) safe_sleep_here();
            told = true;
            return false;
        },
        [&] {
            taken = state.pending;
            state.pending = {};
        });
    take(taken);
}

constexpr waits_driver board_waits = {.now_us = now_us, .take_input_until = take_input_until};

}  // namespace

void button_start(const board_pins& board) {
    state = {};
    state.pin = board.button;
    hw_gpio_input_pull_up(state.pin);
    waits_start(board_waits, true, nullptr);
}

// Active low: the contacts pull the pin to ground.
void button_sample() {
    switch (debounce_sample(state.contacts, !hw_gpio_is_high(state.pin))) {
        case debounced::press:
            state.pending = {.any = true, .pressed = true, .down = true};
            break;
        case debounced::release:
            state.pending.any = true;
            state.pending.down = false;
            break;
        case debounced::none:
            break;
    }
}
