// The clock and the waits.
//
// The tick count the safe was designed around (GetTickCount) moves in steps
// of 10 to 16 ms, too coarse for blinks of 133 and 200 ms; the performance
// counter moves in well under a microsecond. Sleeps go on a high-resolution
// waitable timer, waited on together with the console's input, so nothing
// spins and a key is taken the moment it comes.

#include "platform/windows/clock.h"

#include "platform/windows/backend.h"
#include "platform/windows/console.h"
#include "platform/windows/keyboard.h"
#include "platform/tick_deadline.h"

// Windows 10 1803 and later; older systems refuse it and get the ordinary
// timer, whose wake-ups follow the system's timer resolution.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

std::int64_t counts_per_second = 1;
HANDLE timer = nullptr;

// How long a wait that failed sleeps before its caller looks again.
constexpr DWORD failed_wait_ms = 1;

// A hundred nanoseconds: the unit of a waitable timer's due time.
constexpr std::int64_t timer_units_per_us = 10;

}  // namespace

bool timer_start() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    counts_per_second = frequency.QuadPart;
    timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                   TIMER_ALL_ACCESS);
    if (timer == nullptr) timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    return timer != nullptr;
}

// Whole seconds and the remainder apart, so the product cannot overflow for
// as long as a machine runs.
std::int64_t monotonic_us() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const std::int64_t seconds = now.QuadPart / counts_per_second;
    const std::int64_t rest = now.QuadPart % counts_per_second;
    return seconds * us_per_s + rest * us_per_s / counts_per_second;
}

std::uint32_t windows_tick_ms() { return static_cast<std::uint32_t>(monotonic_us() / us_per_ms); }

// The tick is the whole milliseconds of the counter.
std::int64_t tick_deadline_us(std::uint32_t tick) { return tick_deadline(tick, monotonic_us(), us_per_ms); }

bool wait_for_input_until(std::int64_t deadline_us) {
    const HANDLE handles[] = {console_input(), timer};
    DWORD count = 1;
    if (deadline_us != no_deadline) {
        std::int64_t left = deadline_us - monotonic_us();
        if (left < 0) left = 0;
        // Negative: relative to now, whatever the wall clock does meanwhile.
        LARGE_INTEGER due;
        due.QuadPart = -left * timer_units_per_us;
        SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
        count = 2;
    }
    const DWORD woken = WaitForMultipleObjects(count, handles, FALSE, INFINITE);
    // A wait that cannot wait (a console handle gone bad) must not turn
    // every caller's loop into a spin: the time is slept away instead.
    if (woken == WAIT_FAILED) Sleep(deadline_us == no_deadline ? INFINITE : failed_wait_ms);
    return woken == WAIT_OBJECT_0;
}

void windows_sleep_until_tick(std::uint32_t tick) { keyboard_wait_until(tick_deadline_us(tick)); }

// Sleeps to an absolute deadline: input that wakes the wait cannot make the
// pause shorter.
void windows_sleep_seconds(int s) {
    if (s > 0) keyboard_wait_until(monotonic_us() + s * us_per_s);
}
