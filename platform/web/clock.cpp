// The page's clock and its sleeps. performance.now() never goes backwards,
// does not follow the wall clock, and is what the browser's timers keep to,
// so its whole milliseconds are the tick.

#include "platform/web/clock.h"

#include "platform/tick_deadline.h"

#include "platform/web/backend.h"
#include "platform/web/button.h"
#include "platform/web/page.h"

namespace {

constexpr double ms_per_s = 1000;
constexpr std::int64_t us_per_ms = 1000;

}  // namespace

std::uint32_t tick_of(double ms) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms)); }

// The seam's rule, on performance.now() read to the microsecond.
double tick_deadline_ms(std::uint32_t tick) {
    const auto now_us = static_cast<std::int64_t>(page_now_ms() * us_per_ms);
    return static_cast<double>(tick_deadline(tick, now_us, us_per_ms)) / us_per_ms;
}

std::uint32_t web_tick_ms() { return tick_of(page_now_ms()); }

// A timer may fire before the moment asked for is reached by the reading
// (the browser counts its delay in whole milliseconds), so each wake looks
// again.
void web_sleep_until_tick(std::uint32_t tick) {
    for (double deadline = tick_deadline_ms(tick); page_now_ms() < deadline;)
        button_take_while_asleep(deadline, false);
}

// To an absolute deadline, so that waking early never makes a pause shorter.
void web_sleep_seconds(int s) {
    if (s <= 0) return;
    const double deadline = page_now_ms() + s * ms_per_s;
    while (page_now_ms() < deadline) button_take_while_asleep(deadline, false);
}
