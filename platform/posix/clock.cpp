#include "platform/posix/clock.h"

#include <time.h>

#include <cstdint>

#include "platform/posix/backend.h"
#include "platform/posix/keyboard.h"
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

void posix_sleep_until_tick(std::uint32_t tick) { keyboard_wait_until(tick_deadline_ns(tick)); }

// Sleeps to an absolute deadline, so a signal that interrupts the sleep (a
// resize, a continue after a stop) cannot make the pause shorter.
void posix_sleep_seconds(int s) {
    if (s > 0) keyboard_wait_until(monotonic_ns() + s * ns_per_s);
}
