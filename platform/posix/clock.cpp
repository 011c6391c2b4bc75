#include "platform/posix/clock.h"

#include <time.h>

#include <cstdint>

#include "platform/posix/backend.h"
#include "platform/tick_deadline.h"

// The monotonic clock: it neither jumps with the wall clock nor stops counting
// while the machine runs, like the tick count it stands for.
std::int64_t monotonic_ns() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * ns_per_s + now.tv_nsec;
}

std::uint32_t posix_tick_ms() { return static_cast<std::uint32_t>(monotonic_ns() / ns_per_ms); }

// The tick is the whole milliseconds of the monotonic clock.
std::int64_t tick_deadline_ns(std::uint32_t tick) { return tick_deadline(tick, monotonic_ns(), ns_per_ms); }
