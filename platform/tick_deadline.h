// The seam's rule for a tick to wait for, on a backend's own clock.
//
// A tick count wraps at 2^32, so a tick is compared with the count modulo
// 2^32: up to 2^31 - 1 ticks ahead it is still to come, anything else has
// been reached. Each backend's tick count is the whole milliseconds of a
// finer clock (nanoseconds, microseconds), and a tick arrives exactly when
// that clock reaches its first unit. Pure code, written once for every
// backend.
#pragma once

#include <cstdint>

// The moment, on a clock that reads now in units_per_ms to the millisecond,
// at which the tick count (that clock's whole milliseconds, plus origin_tick,
// modulo 2^32) reaches tick; now itself for a tick already reached.
constexpr std::int64_t tick_deadline(std::uint32_t tick, std::int64_t now, std::int64_t units_per_ms,
                                     std::uint32_t origin_tick = 0) {
    const std::int64_t now_ms = now / units_per_ms;
    const auto ahead =
        static_cast<std::int32_t>(tick - (origin_tick + static_cast<std::uint32_t>(now_ms)));
    return ahead > 0 ? (now_ms + ahead) * units_per_ms : now;
}
