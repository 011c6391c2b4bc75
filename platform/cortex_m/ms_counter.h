// Milliseconds from a free-running 32-bit microsecond counter. The tick
// interrupt counts every whole millisecond the counter has passed since the
// last one it counted, so an interrupt that comes late loses none: it counts
// two or more at once. Both wrap at 2^32, which unsigned differences do not
// notice.
//
// Pure code.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t us_per_ms = 1000;

struct ms_counter {
    std::uint32_t boundary_us = 0;  // where the last millisecond counted ended
};

// Counts the whole milliseconds passed by now_us, and returns how many.
constexpr std::uint32_t ms_counter_take(ms_counter& counter, std::uint32_t now_us) {
    const std::uint32_t passed = (now_us - counter.boundary_us) / us_per_ms;
    counter.boundary_us += passed * us_per_ms;
    return passed;
}

// Where the next millisecond ends: the compare value that raises its tick.
constexpr std::uint32_t ms_counter_next_us(const ms_counter& counter) {
    return counter.boundary_us + us_per_ms;
}
