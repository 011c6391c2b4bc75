// The page's clock: ticks are the whole milliseconds of performance.now().
#pragma once

#include <cstdint>

// performance.now() reading at which the tick count reaches tick (compared
// modulo 2^32, a tick up to 2^31 - 1 ahead), or the reading now when it
// already has.
double tick_deadline_ms(std::uint32_t tick);

// Whole milliseconds of a performance.now() reading, wrapping at 2^32.
std::uint32_t tick_of(double ms);
