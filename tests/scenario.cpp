/*
 * Builds the expected front-panel timelines for the safe tests and drives the simulated platform.
 * The expect helpers turn lamp and lock states into status lists that join with + and +=. tap_code
 * and register_by_taps schedule button presses. safe_scenario resets the platform, starts the
 * safe, runs passes up to a time, and reads back the panel, lock changes and polls relative to an
 * origin. start_with must run first, since it sets that origin.
 */
#include "tests/scenario.h"

#include <algorithm>

void print_presses(const std::array<int, 3>& presses, std::ostream* os) {
    *os << presses[0] << ", " << presses[1] << ", " << presses[2] << " presses";
}

timeline& operator+=(timeline& a, const timeline& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

timeline operator+(timeline a, const timeline& b) { return a += b; }

namespace expect {

timeline lamp(vp::ms at, bool lamp_lit, bool lock_closed) { return {{at, lamp_lit, lock_closed}}; }

// Each flash adds a lit line at its start and a dark one on_ms later; error_signal's 10 flashes of
// 50/50 ms thus span 1000 ms, the last dark line at at + 950.
timeline blink(vp::ms at, int flashes, int on_ms, int off_ms, bool lock_closed) {
    timeline t;
    for (int i = 0; i < flashes; ++i) {
        t += lamp(at, lit, lock_closed);
        t += lamp(at + on_ms, dark, lock_closed);
        at += on_ms + off_ms;
    }
    return t;
}

timeline error_signal(vp::ms at, bool lock_closed) { return blink(at, 10, 50, 50, lock_closed); }

timeline ack(vp::ms at, bool lock_closed) {
    return {{at, lit, lock_closed}, {at + 1000, dark, lock_closed}};
}

// Each digit's prompt blinks d + 1 times, starting 1, 9 or 17 s into the entry, then the lamp is
// lit for that digit's window; fewer than three digits models an entry cut short.
timeline entry(vp::ms start, bool lock_closed, int digits) {
    constexpr std::array<std::array<int, 3>, 3> prompts = {{{1, 200, 800}, {2, 200, 300}, {3, 200, 133}}};
    constexpr std::array<vp::ms, 3> prompt_starts = {1000, 9000, 17000};
    timeline t;
    for (int d = 0; d < digits; ++d) {
        const auto& p = prompts[static_cast<std::size_t>(d)];
        t += blink(start + prompt_starts[static_cast<std::size_t>(d)], p[0], p[1], p[2], lock_closed);
        const vp::ms opens = start + window_opens[static_cast<std::size_t>(d)];
        t += lamp(opens, lit, lock_closed);
        t += lamp(opens + window_ms, dark, lock_closed);
    }
    return t;
}

timeline held(vp::ms seen, vp::ms released, bool lock_closed) {
    return {{seen, lit, lock_closed}, {released, dark, lock_closed}};
}

}  // namespace expect

void tap_code(vp::ms start, std::array<int, 3> presses) {
    for (std::size_t d = 0; d < presses.size(); ++d) {
        // Taps fall 200 ms apart from 100 ms into the window, so 3 presses land at 100, 300 and
        // 500 ms.
        for (int i = 0; i < presses[d]; ++i) vp::tap(start + window_opens[d] + 100 + 200 * i);
        // A digit of ten or more presses ends the entry, so no later digit is tapped.
        if (presses[d] >= 10) return;
    }
}

void safe_scenario::start(std::uint32_t first_tick, vp::ms uptime, output_encoding encoding) {
    vp::settings s;
    s.first_tick = first_tick;
    s.encoding = encoding;
    start_with(s, uptime);
}

void safe_scenario::start_with(const vp::settings& s, vp::ms uptime) {
    vp::reset(s);
    ASSERT_TRUE(safe_start_up());
    vp::advance(uptime);
    // Taken after the uptime advance, so every time passed to or returned by the scenario counts
    // from the moment safe_begin runs.
    origin = vp::now();
    safe_begin();
}

void safe_scenario::run_until(vp::ms t) {
    while (now() < t) safe_pass();
}

timeline safe_scenario::panel(vp::ms from, vp::ms to) const {
    timeline t = vp::timeline_between(origin + from, origin + to);
    for (vp::status& s : t) s.at -= origin;
    return t;
}

vp::ms safe_scenario::register_by_taps(vp::ms hold_from, vp::ms release, std::array<int, 3> first,
                                       std::array<int, 3> second) {
    hold(hold_from, release);
    tap_code(release, first);
    tap_code(release + full_entry + 1000, second);
    // The confirmation starts one second after the first entry ends; this is when it ends.
    return release + full_entry + 1000 + full_entry;
}

vp::ms safe_scenario::lock_shown(bool lock_closed, vp::ms from) const {
    for (const vp::status& s : vp::timeline())
        if (s.at >= origin + from && s.lock_closed == lock_closed) return s.at - origin;
    ADD_FAILURE() << "the panel never showed the lock " << (lock_closed ? "closed" : "open") << " from " << from
                  << " ms on";
    return -1;
}

vp::ms safe_scenario::first_poll_from(vp::ms from) const {
    for (const vp::span& p : vp::poll_spans())
        if (p.to >= origin + from) return std::max(p.from, origin + from) - origin;
    ADD_FAILURE() << "the button was never polled from " << from << " ms on";
    return -1;
}

vp::status last_shown() {
    if (vp::timeline().empty()) {
        ADD_FAILURE() << "the panel drew no status line";
        return {-1, dark, unlocked};
    }
    return vp::timeline().back();
}
