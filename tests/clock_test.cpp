// The clock, waits and the press-counting window, across both of the tick
// count's limits: the signed one after 24.8 days and its own wrap after 49.7.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "device/button.h"
#include "device/clock.h"
#include "platform/virtual/virtual_platform.h"

namespace {

// Wait lengths of zero or below, down to the most negative int.
class short_wait : public ::testing::TestWithParam<int> {};

// The reading counter must grow by exactly 2 across the call, so even a wait with nothing to wait
// for reads the clock twice.
TEST_P(short_wait, reads_the_clock_twice_and_returns) {
    vp::reset();
    clock_start();
    const int before = vp::clock_readings();
    wait_ms(GetParam());
    EXPECT_EQ(vp::clock_readings() - before, 2);
}

// INT32_MIN gets its own name because negating it would overflow an int; -5 becomes minus_5.
INSTANTIATE_TEST_SUITE_P(zero_or_less, short_wait, ::testing::Values(0, -5, INT32_MIN),
                         [](const auto& info) {
                             if (info.param == INT32_MIN) return std::string("most_negative");
                             return info.param == 0 ? std::string("zero") : "minus_" + std::to_string(-info.param);
                         });

constexpr vp::ms signed_limit_ms = INT32_MAX;  // about 24.8 days
constexpr std::uint32_t tick_wrap = UINT32_MAX;

struct clock_case {
    const char* name;
    std::uint32_t first_tick;  // the tick count at start-up
    vp::ms uptime;             // time gone by since start-up when the wait begins
    friend void PrintTo(const clock_case& c, std::ostream* os) { *os << c.name; }
};

class across_a_limit : public ::testing::TestWithParam<clock_case> {
  protected:
    // The reset with the case's first tick has to come before clock_start, so the clock starts
    // from that tick; the advance then carries it to the case's uptime before any test body runs.
    void SetUp() override {
        vp::settings s;
        s.first_tick = GetParam().first_tick;
        vp::reset(s);
        clock_start();
        vp::advance(GetParam().uptime);
    }
};

// Each wait is timed in microseconds and must land within 1 ms. With 1000 ms left before a limit,
// the 50 and 200 ms waits end before it and the 800 ms wait spans it.
TEST_P(across_a_limit, a_wait_lasts_its_full_time) {
    for (int ms : {50, 200, 800, 5000}) {
        const std::int64_t start = vp::now_us();
        wait_ms(ms);
        const double lasted = static_cast<double>(vp::now_us() - start) / 1000.0;
        EXPECT_NEAR(lasted, ms, 1.0) << ms << " ms wait";
    }
}

// The reading taken at start lies before the limit and the later one past it, yet the difference
// must still come out as 3000.
TEST_P(across_a_limit, elapsed_time_differences_stay_right) {
    const int start = elapsed_ms();
    vp::advance(3000);
    EXPECT_EQ(ms_since(start), 3000);
}

// All five taps fall inside the 5000 ms window; the window must count every one and use about 5000
// ms of virtual time, however close a limit is.
TEST_P(across_a_limit, a_window_counts_its_presses_and_lasts_its_time) {
    const vp::ms t = vp::now();
    for (vp::ms at : {500, 1500, 2500, 3500, 4500}) vp::tap(t + at);
    EXPECT_EQ(count_presses(5000), 5);
    EXPECT_NEAR(static_cast<double>(vp::now() - t), 5000, 1);
}

// In start_tick_past_the_signed_limit the tick count begins 1500 below UINT32_MAX, and the
// long-running case leaves it 1000 below UINT32_MAX, so waits and windows also cross the tick's
// own wrap.
INSTANTIATE_TEST_SUITE_P(
    clocks, across_a_limit,
    ::testing::Values(
        clock_case{"fresh_start", 0, 0},
        clock_case{"just_before_the_signed_limit", 0, signed_limit_ms - 1000},
        clock_case{"start_tick_past_the_signed_limit", 0x80000000u - 500, signed_limit_ms - 1000},
        clock_case{"just_before_the_tick_wrap", tick_wrap - 1000, 0},
        clock_case{"long_running_across_the_tick_wrap", 0x12345678u,
                   vp::ms{tick_wrap} - 0x12345678 - 1000}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
