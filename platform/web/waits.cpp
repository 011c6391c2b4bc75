// The backend's waits. The program has one way to wait, the page's sleep
// (page_sleep), which ends at a deadline or, if asked, at the button's next
// event; every event that came meanwhile is taken on waking. Nothing polls:
// the program sleeps on one timer at its deadline, and a wait for the button
// is woken by the button's event itself.

#include "platform/web/waits.h"

#include "platform/button/query_pacing.h"
#include "platform/web/backend.h"
#include "platform/web/button.h"
#include "platform/web/clock.h"
#include "platform/web/page.h"

namespace {

constexpr std::uint32_t ms_per_s = 1000;

struct waits_state {
    query_pacing pacing{};
};

waits_state state;

// Suspends the program until deadline_ms (page_no_deadline for none) or,
// with wake_on_button, until a button event comes, then takes every event
// the page queued meanwhile.
void sleep_and_take(double deadline_ms, bool wake_on_button) {
    page_sleep(deadline_ms, wake_on_button);
    button_take_events();
}

// A timer may fire before the moment asked for is reached by the reading
// (the browser counts its delay in whole milliseconds), so each wake looks
// again.
void sleep_until(double deadline_ms) {
    while (page_now_ms() < deadline_ms) sleep_and_take(deadline_ms, false);
}

// Until the button changes or the tick count reaches the deadline, if any.
void wait_for_change(bool has_deadline, std::uint32_t tick) {
    for (;;) {
        if (button_changed(clock_now_us())) return;
        if (!has_deadline) {
            sleep_and_take(page_no_deadline, true);
            continue;
        }
        const double deadline = tick_deadline_ms(tick);
        if (page_now_ms() >= deadline) return;
        sleep_and_take(deadline, true);
    }
}

}  // namespace

void waits_start() {
    state = {};
    button_start();
}

void web_sleep_until_tick(std::uint32_t tick) { sleep_until(tick_deadline_ms(tick)); }

// Whole seconds of ticks from the tick it is called in, as in virtual time:
// counted from the reading instead, each pause would begin as late as the
// work before it took (a few tenths of a millisecond in the browser), and an
// entry's dozen pauses would put its lamp several milliseconds behind its
// schedule. To an absolute deadline, so that waking early never makes a
// pause shorter.
void web_sleep_seconds(int s) {
    if (s > 0) web_sleep_until_tick(web_tick_ms() + static_cast<std::uint32_t>(s) * ms_per_s);
}

// Paced as the contract in platform.h says: a second query within one tick
// lets the browser run until the next, so that even a loop of bare queries
// would see the button change. A query that will answer otherwise than the
// previous one (a press that came and went before that one) has nothing to
// wait for: waiting would only put what its answer starts a millisecond late.
int web_button_query() {
    const std::uint32_t now_tick = web_tick_ms();
    if (query_pacing_waits(state.pacing, now_tick) && !button_changed(clock_now_us()))
        sleep_and_take(tick_deadline_ms(now_tick + 1), true);
    const int pressed = button_query_at(clock_now_us());
    if (pressed == 0) page_found_button_up();
    return pressed;
}

void web_wait_for_button_until(std::uint32_t tick) { wait_for_change(true, tick); }

void web_wait_for_button() { wait_for_change(false, 0); }
