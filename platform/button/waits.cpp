#include "platform/button/waits.h"

#include "platform/button/query_pacing.h"
#include "platform/tick_deadline.h"

namespace {

constexpr std::int64_t us_per_ms = 1000;
constexpr std::uint32_t ms_per_s = 1000;

struct waits_state {
    const waits_driver* driver = nullptr;
    waits_note note = nullptr;
    query_pacing pacing{};
    key_state key{};
    // What the note was last told: a press it has not heard of, with the key
    // down then and now, came after a release it must hear of first.
    bool noted_down = false;
    std::uint32_t noted_presses = 0;
};

waits_state state;

std::int64_t now_us() { return state.driver->now_us(); }

void noted(std::uint64_t at_us) {
    if (state.note == nullptr) return;
    if (state.noted_down && state.key.presses != state.noted_presses) {
        key_state up = state.key;
        up.down = false;
        state.note(up, at_us);
    }
    state.noted_down = state.key.down;
    state.noted_presses = state.key.presses;
    state.note(state.key, at_us);
}

// The moment the tick count reaches tick, on the driver's clock: the seam's
// rule, on the ticks themselves, where the tick is still to come.
std::int64_t deadline_of(std::uint32_t tick) {
    const std::int64_t now = now_us();
    const std::int64_t now_ms = whole_ms_of(now);
    const std::int64_t at_ms = tick_deadline(tick, now_ms, 1);
    return at_ms > now_ms ? at_ms * us_per_ms : now;
}

// Takes what has come without waiting.
void take_waiting_input() { state.driver->take_input_until(0, false); }

// Until the button changes or deadline_us passes. A key held by its bytes is
// let go by silence, so the moment that silence runs out is a deadline too:
// the wait wakes when the release is due, not later.
void wait_for_change(std::int64_t deadline_us) {
    for (;;) {
        const std::int64_t now = now_us();
        if (key_state_changed(state.key, static_cast<std::uint64_t>(now))) return;
        if (now >= deadline_us) return;
        const std::uint64_t release_us = key_state_release_due_us(state.key);
        const std::int64_t release =
            release_us == no_release_due ? waits_no_deadline : static_cast<std::int64_t>(release_us);
        state.driver->take_input_until(release < deadline_us ? release : deadline_us, true);
    }
}

}  // namespace

void waits_start(const waits_driver& driver, bool exact, waits_note note) {
    state = {.driver = &driver, .note = note};
    key_state_reset(state.key, exact);
}

void waits_button_exact(bool exact) { state.key.exact = exact; }

void waits_take(key_input input, std::uint64_t at_us) {
    key_state_apply(state.key, input, at_us);
    noted(at_us);
}

const key_state& waits_button() { return state.key; }

std::uint32_t waits_tick_ms() { return static_cast<std::uint32_t>(whole_ms_of(now_us())); }

// Input is taken on every wake, so that its timing is known and the keys
// that stop the program act at once, even in a five-minute penalty.
void waits_sleep_until_tick(std::uint32_t tick) {
    const std::int64_t deadline = deadline_of(tick);
    while (now_us() < deadline) state.driver->take_input_until(deadline, false);
}

// Whole seconds of ticks from the tick it is called in, as in virtual time:
// counted from the reading instead, each pause would begin as late as the
// work before it took, and an entry's dozen pauses would put the lamp
// behind its schedule. To an absolute deadline, so that a wake for input
// never makes a pause shorter.
void waits_sleep_seconds(int s) {
    if (s > 0) waits_sleep_until_tick(waits_tick_ms() + static_cast<std::uint32_t>(s) * ms_per_s);
}

// Paced as the contract in platform.h says. What came since the last wait
// is taken first; a second query within one tick then waits until the
// button changes or the next tick begins, whichever comes first: a query
// that will answer otherwise than the previous one has nothing to wait for.
int waits_button_query() {
    take_waiting_input();
    const std::int64_t now_ms = whole_ms_of(now_us());
    if (query_pacing_waits(state.pacing, now_ms)) wait_for_change((now_ms + 1) * us_per_ms);
    const auto at_us = static_cast<std::uint64_t>(now_us());
    const int pressed = key_state_query(state.key, at_us);
    noted(at_us);
    return pressed;
}

void waits_wait_for_button_until(std::uint32_t tick) { wait_for_change(deadline_of(tick)); }

void waits_wait_for_button() { wait_for_change(waits_no_deadline); }
