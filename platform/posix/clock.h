// The monotonic clock the platform times everything by.
#pragma once

#include <cstdint>

std::int64_t monotonic_ns();

// When the tick count reaches tick (up to 2^31 - 1 ticks ahead, compared
// modulo 2^32), on the monotonic clock; a tick already reached is now.
std::int64_t tick_deadline_ns(std::uint32_t tick);
