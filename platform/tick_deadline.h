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

// The whole milliseconds of a time in microseconds, which is never negative:
// the tick count's milliseconds before the wrap. Divided in 16-bit digits,
// each a 32-bit division: the board's processor has no divide instruction,
// and the library's 64-bit division would cost it half a kilobyte of flash.
constexpr std::int64_t whole_ms_of(std::int64_t us) {
    constexpr std::uint32_t us_per_ms = 1000;
    const auto u = static_cast<std::uint64_t>(us);
    std::uint64_t ms = 0;
    std::uint32_t rest = 0;
    for (int shift = 48; shift >= 0; shift -= 16) {
        // rest < 1000, so the digit's quotient is below 2^16.
        const std::uint32_t part = (rest << 16) | static_cast<std::uint32_t>((u >> shift) & 0xFFFF);
        ms = (ms << 16) | part / us_per_ms;
        rest = part % us_per_ms;
    }
    return static_cast<std::int64_t>(ms);
}
