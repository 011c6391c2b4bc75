// The button. The page sees each press and release as it happens (a key
// event, a pointer event, the page losing the focus), so the button is
// exact: the shared key state follows it as it follows a terminal that
// reports key releases. Events queue in the page while the program is
// suspended and are taken, with the moments they came, when it wakes.
//
// Nothing polls: the program sleeps on one timer at its deadline, and a
// wait for the button is woken by the button's event itself.

#include "platform/web/button.h"

#include "platform/terminal/key_state.h"
#include "platform/terminal/key_trace.h"
#include "platform/web/backend.h"
#include "platform/web/clock.h"
#include "platform/web/page.h"
#include "platform/web/waveform.h"

namespace {

constexpr double us_per_ms = 1000;

struct button_state {
    key_state key{};
    key_trace trace{};  // what the waveform has been told
    bool queried = false;
    std::uint32_t last_query_tick = 0;
};

button_state state;

std::uint64_t us_of(double ms) { return static_cast<std::uint64_t>(ms * us_per_ms); }
std::uint64_t now_us() { return us_of(page_now_ms()); }

void edge(bool down, std::int64_t at_us, std::int64_t) {
    waveform_button(down, static_cast<double>(at_us) / us_per_ms);
}

key_event key_event_of(page_event event) {
    switch (event) {
        case page_event::press:
            return key_event::space_press;
        case page_event::release:
            return key_event::space_release;
        case page_event::focus_lost:
            return key_event::focus_out;
        case page_event::none:
            break;
    }
    return key_event::none;
}

void take_events() {
    double at_ms = 0;
    for (page_event event = page_next_event(at_ms); event != page_event::none;
         event = page_next_event(at_ms)) {
        key_state_apply(state.key, key_event_of(event), us_of(at_ms));
        key_trace_note(state.trace, state.key, us_of(at_ms), edge);
    }
}

// Until the button changes or the tick count reaches the deadline, if any.
void wait_for_change(bool has_deadline, std::uint32_t tick) {
    for (;;) {
        if (key_state_changed(state.key, now_us())) return;
        if (!has_deadline) {
            button_take_while_asleep(page_no_deadline, true);
            continue;
        }
        const double deadline = tick_deadline_ms(tick);
        if (page_now_ms() >= deadline) return;
        button_take_while_asleep(deadline, true);
    }
}

}  // namespace

void button_start() {
    state = {};
    key_state_reset(state.key, true);
}

void button_take_while_asleep(double deadline_ms, bool wake_on_button) {
    page_sleep(deadline_ms, wake_on_button);
    take_events();
}

// Paced as the contract in platform.h says: a second query within one tick
// lets the browser run until the next, so that even a loop of bare queries
// would see the button change.
int web_button_query() {
    const std::uint32_t now_tick = web_tick_ms();
    if (state.queried && now_tick == state.last_query_tick)
        button_take_while_asleep(tick_deadline_ms(now_tick + 1), true);
    state.queried = true;
    state.last_query_tick = now_tick;
    const int pressed = key_state_query(state.key, now_us());
    key_trace_note(state.trace, state.key, now_us(), edge);
    return pressed;
}

void web_wait_for_button_until(std::uint32_t tick) { wait_for_change(true, tick); }

void web_wait_for_button() { wait_for_change(false, 0); }
