#include "device/clock.h"

#include <cstdint>

#include "platform/platform.h"

namespace {

std::uint32_t start_tick;

}  // namespace

void clock_start() { start_tick = platform_tick_ms(); }

// The tick count wraps every 49.7 days; an unsigned difference does not care,
// and C++20 defines the conversion back to int as modulo 2^32.
int elapsed_ms() { return static_cast<std::int32_t>(platform_tick_ms() - start_tick); }

int ms_since(int start) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(elapsed_ms()) -
                                     static_cast<std::uint32_t>(start));
}

// Compares the time gone by with ms rather than the reading with start + ms:
// the sum overflows once elapsed_ms() nears its signed limit, and the wait
// would then end at its first reading. Between readings the thread sleeps to
// the tick the wait ends on instead of spinning; the reading after it decides.
void wait_ms(int ms) {
    const int start = elapsed_ms();
    while (ms_since(start) < ms) platform_sleep_until_tick(tick_after(start, ms));
}

std::uint32_t tick_after(int start, int ms) {
    return start_tick + static_cast<std::uint32_t>(start) + static_cast<std::uint32_t>(ms);
}

void pause_seconds(int s) { platform_sleep_seconds(s); }
