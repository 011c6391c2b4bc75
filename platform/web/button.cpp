// The button. The page sees each press and release as it happens (a key
// event, a pointer event, the page losing the focus), so the button is
// exact: the shared key state follows it as it follows a terminal that
// reports key releases. Events queue in the page while the program is
// suspended and are taken, with the moments they came, when it wakes.
//
// Nothing polls: the program sleeps on one timer at its deadline, and a
// wait for the button is woken by the button's event itself.

#include "platform/web/button.h"

#include "platform/button/key_state.h"
#include "platform/button/query_pacing.h"
#include "platform/web/backend.h"
#include "platform/web/clock.h"
#include "platform/web/page.h"
#include "platform/web/waveform.h"
#include "waveform/key_trace.h"

namespace {

constexpr double us_per_ms = 1000;

struct button_state {
    key_state key{};
    key_trace trace{};  // what the waveform has been told
    query_pacing pacing{};
};

button_state state;

std::uint64_t us_of(double ms) { return static_cast<std::uint64_t>(ms * us_per_ms); }
std::uint64_t now_us() { return us_of(page_now_ms()); }

void edge(bool down, std::int64_t at_us, std::int64_t) {
    waveform_button(down, static_cast<double>(at_us) / us_per_ms);
}

key_input key_input_of(page_event event) {
    switch (event) {
        case page_event::press:
            return key_input::press;
        case page_event::release:
            return key_input::release;
        case page_event::focus_lost:
            return key_input::focus_lost;
        case page_event::none:
            break;
    }
    return key_input::other;
}

void note(std::uint64_t at_us) {
    key_trace_note(state.trace, state.key.down, key_trace_no_release, at_us, edge);
}

void take_events() {
    double at_ms = 0;
    for (page_event event = page_next_event(at_ms); event != page_event::none;
         event = page_next_event(at_ms)) {
        key_state_apply(state.key, key_input_of(event), us_of(at_ms));
        note(us_of(at_ms));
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
    if (query_pacing_waits(state.pacing, now_tick))
        button_take_while_asleep(tick_deadline_ms(now_tick + 1), true);
    const int pressed = key_state_query(state.key, now_us());
    note(now_us());
    return pressed;
}

void web_wait_for_button_until(std::uint32_t tick) { wait_for_change(true, tick); }

void web_wait_for_button() { wait_for_change(false, 0); }
