// The performance counter the Windows platform times everything by, and the
// one waitable timer every wait sleeps on.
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

// Creates the timer every wait sleeps on; false when the system has none to give.
bool timer_start();

// Blocks until deadline_us (no_deadline: for ever) or until the console has
// input, whichever comes first. True when input is waiting.
bool wait_for_input_until(std::int64_t deadline_us);
