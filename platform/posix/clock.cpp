#include "platform/posix/clock.h"

#include <time.h>

#include <cstdint>

// The monotonic clock: it neither jumps with the wall clock nor stops counting
// while the machine runs, like the tick count it stands for.
std::int64_t monotonic_ns() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * ns_per_s + now.tv_nsec;
}
