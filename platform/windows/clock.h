// The performance counter the Windows platform times everything by.
#pragma once

#include <windows.h>

#include <cstdint>

inline constexpr std::int64_t us_per_ms = 1'000;
inline constexpr std::int64_t us_per_s = 1'000'000;

// Microseconds since an arbitrary origin; never goes backwards.
std::int64_t monotonic_us();

// When the tick count reaches tick (up to 2^31 - 1 ticks ahead, compared
// modulo 2^32), on monotonic_us(); a tick already reached is now.
std::int64_t tick_deadline_us(std::uint32_t tick);

inline constexpr std::int64_t no_deadline = INT64_MAX;
