// The clock.
//
// The tick count the safe was designed around (GetTickCount) moves in steps
// of 10 to 16 ms, too coarse for blinks of 133 and 200 ms; the performance
// counter moves in well under a microsecond. The waits on it are the shared
// ones (platform/button/waits.h), driven by keyboard.cpp: each wakes on its
// deadline or on a key.

#include "platform/windows/clock.h"

namespace {

// Read once, before anything is timed: the dump is opened before the console.
const std::int64_t counts_per_second = [] {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}();

}  // namespace

// Whole seconds and the remainder apart, so the product cannot overflow for
// as long as a machine runs.
std::int64_t monotonic_us() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const std::int64_t seconds = now.QuadPart / counts_per_second;
    const std::int64_t rest = now.QuadPart % counts_per_second;
    return seconds * us_per_s + rest * us_per_s / counts_per_second;
}
