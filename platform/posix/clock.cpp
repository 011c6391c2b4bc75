#include <time.h>

#include <cerrno>
#include <cstdint>

#include "platform/platform.h"

// The monotonic clock: it neither jumps with the wall clock nor stops counting
// while the machine runs, like the tick count it stands for.
std::uint32_t platform_tick_ms() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                             static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

// Sleeps to an absolute deadline, so a signal that interrupts the sleep (a
// resize, a continue after a stop) cannot make the pause shorter.
void platform_sleep_seconds(int s) {
    if (s <= 0) return;
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += s;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}
