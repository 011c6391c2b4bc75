// The page's clock: ticks are the whole milliseconds of performance.now(),
// and so of clock_now_us().
#pragma once

#include <cstdint>

// performance.now(), in whole microseconds: what the button's moments are
// compared with.
std::uint64_t clock_now_us();
std::uint64_t clock_us_of(double ms);
