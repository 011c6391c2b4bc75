// The monotonic clock the platform times everything by.
#pragma once

#include <cstdint>

inline constexpr std::int64_t ns_per_us = 1'000;
inline constexpr std::int64_t ns_per_ms = 1'000'000;
inline constexpr std::int64_t ns_per_s = 1'000'000'000;

std::int64_t monotonic_ns();

// When the tick count reaches tick (up to 2^31 - 1 ticks ahead, compared
// modulo 2^32), on the monotonic clock; a tick already reached is now.
std::int64_t tick_deadline_ns(std::uint32_t tick);
