// The page's clock: ticks are the whole milliseconds of performance.now().
#pragma once

#include <cstdint>

// performance.now(), in whole microseconds: what the button's moments are
// compared with.
std::uint64_t clock_now_us();
std::uint64_t clock_us_of(double ms);

// performance.now() reading at which the tick count reaches tick (compared
// modulo 2^32, a tick up to 2^31 - 1 ahead), or the reading now when it
// already has.
double tick_deadline_ms(std::uint32_t tick);
