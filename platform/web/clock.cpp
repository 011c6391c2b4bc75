// The page's clock. performance.now() never goes backwards, does not follow
// the wall clock, and is what the browser's timers keep to, so its whole
// milliseconds are the tick. The waits on it are the shared ones
// (platform/button/waits.h), driven by platform/web/waits.cpp: each of them
// may end on the button too.

#include "platform/web/clock.h"

#include "platform/web/page.h"

namespace {

constexpr std::int64_t us_per_ms = 1000;

}  // namespace

std::uint64_t clock_us_of(double ms) { return static_cast<std::uint64_t>(ms * us_per_ms); }
std::uint64_t clock_now_us() { return clock_us_of(page_now_ms()); }
