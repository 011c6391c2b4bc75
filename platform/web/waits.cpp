// The driver of the page's waits (platform/button/waits.h). The program has
// one way to wait, the page's sleep (page_sleep), which ends at a deadline
// or, if asked, at the button's next event; every event that came meanwhile
// is taken on waking. Nothing polls: the program sleeps on one timer at its
// deadline, and a wait for the button is woken by the button's event itself.

#include "platform/web/waits.h"

#include "platform/button/waits.h"
#include "platform/web/button.h"
#include "platform/web/clock.h"
#include "platform/web/page.h"

namespace {

constexpr double us_per_ms = 1000;

std::int64_t now_us() { return static_cast<std::int64_t>(clock_now_us()); }

// Suspends the program until deadline_us or, with wake_on_button, until a
// button event comes, then takes every event the page queued meanwhile. The
// browser runs only while the program sleeps, so a deadline already reached
// has nothing new to take and does not sleep.
void take_input_until(std::int64_t deadline_us, bool wake_on_button) {
    if (deadline_us > now_us())
        page_sleep(deadline_us == waits_no_deadline ? page_no_deadline : static_cast<double>(deadline_us) / us_per_ms,
                   wake_on_button);
    button_take_events();
}

constexpr waits_driver page_waits = {.now_us = now_us, .take_input_until = take_input_until};

}  // namespace

void waits_start() {
    button_start();
    waits_start(page_waits, true, button_note);
}

// What the page does with a look that found the button up: page.js, "The
// program's sleep".
int web_button_query() {
    const int pressed = waits_button_query();
    if (pressed == 0) page_found_button_up();
    return pressed;
}
