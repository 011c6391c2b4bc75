// The performance counter the Windows platform times everything by.
#pragma once

#include <windows.h>

#include <cstdint>

inline constexpr std::int64_t us_per_ms = 1'000;
inline constexpr std::int64_t us_per_s = 1'000'000;

// Microseconds since an arbitrary origin; never goes backwards. Its whole
// milliseconds are the tick count.
std::int64_t monotonic_us();

inline constexpr std::int64_t no_deadline = INT64_MAX;
