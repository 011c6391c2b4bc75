// The pin is sampled only in the tick interrupt, so a change of level is
// seen at the next millisecond tick. The debouncer turns samples into
// presses and releases, exact as a console's key events are, and the shared
// key state keeps them as the seam's button: a press that came and went
// between two queries still answers once.

#include "platform/microbit/button.h"

#include "platform/button/key_state.h"
#include "platform/button/query_pacing.h"

#include "platform/microbit/clock.h"
#include "platform/cortex_m/debounce.h"
#include "platform/microbit/hardware.h"
#include "platform/microbit/sleep.h"

namespace {

struct button_state {
    std::uint8_t pin = 0;
    debouncer contacts{};
    key_state key{};  // shared with the interrupt: touched with interrupts off
    query_pacing pacing{};
};

button_state state;

// Until the next query can answer otherwise than the previous one did, or
// until the tick, if has_deadline.
void wait_for_change(bool has_deadline, std::uint32_t tick) {
    idle_until([has_deadline, tick] {
        return key_state_changed(state.key, clock_now_us()) ||
               (has_deadline && clock_reached(tick));
    });
}

}  // namespace

void button_start(const board_pins& board) {
    state = {};
    state.pin = board.button;
    key_state_reset(state.key, true);
    hw_gpio_input_pull_up(state.pin);
}

// Active low: the contacts pull the pin to ground.
void button_sample() {
    switch (debounce_sample(state.contacts, !hw_gpio_is_high(state.pin))) {
        case debounced::press:
            key_state_apply(state.key, key_input::press, clock_now_us());
            break;
        case debounced::release:
            key_state_apply(state.key, key_input::release, clock_now_us());
            break;
        case debounced::none:
            break;
    }
}

// Paced as the contract in platform.h says: a second query within one tick
// sleeps until the button changes or the next tick comes.
int button_query() {
    const std::uint32_t now = clock_tick_ms();
    if (query_pacing_waits(state.pacing, now)) wait_for_change(true, now + 1);
    return with_interrupts_off([] { return key_state_query(state.key, clock_now_us()); });
}

void button_wait_until(std::uint32_t tick) { wait_for_change(true, tick); }

void button_wait() { wait_for_change(false, 0); }
