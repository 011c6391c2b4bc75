// The monotonic clock the platform times everything by: its whole
// milliseconds are the tick count.
#pragma once

#include <cstdint>

inline constexpr std::int64_t ns_per_us = 1'000;
inline constexpr std::int64_t ns_per_ms = 1'000'000;
inline constexpr std::int64_t ns_per_s = 1'000'000'000;

std::int64_t monotonic_ns();
