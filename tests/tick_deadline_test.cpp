// The one rule every backend waits for a tick by: compared modulo 2^32, on a
// finer clock whose whole milliseconds are the tick count.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/button/query_pacing.h"
#include "platform/tick_deadline.h"

namespace {

constexpr std::int64_t us_per_ms = 1000;
constexpr std::uint32_t wrap_minus(std::uint32_t n) { return static_cast<std::uint32_t>(0 - n); }

// Each case's test is named by the case, so ctest's line stays short.
constexpr auto named_by_case = [](const auto& info) { return std::string(info.param.name); };

struct deadline_case {
    const char* name;
    std::uint32_t tick;
    std::int64_t now_us;
    std::uint32_t origin_tick;
    std::int64_t expected_us;
    friend void PrintTo(const deadline_case& c, std::ostream* os) { *os << c.name; }
};

class tick_deadlines : public ::testing::TestWithParam<deadline_case> {};

TEST_P(tick_deadlines, fall_where_the_tick_begins) {
    const deadline_case& c = GetParam();
    EXPECT_EQ(tick_deadline(c.tick, c.now_us, us_per_ms, c.origin_tick), c.expected_us);
}

INSTANTIATE_TEST_SUITE_P(
    cases, tick_deadlines,
    ::testing::Values(
        // The tick starts at its first microsecond, not at now plus the gap.
        deadline_case{"ahead_from_mid_tick", 105, 100'700, 0, 105'000},
        deadline_case{"next_tick", 101, 100'999, 0, 101'000},
        deadline_case{"current_tick_is_reached", 100, 100'700, 0, 100'700},
        deadline_case{"past_tick_is_reached", 90, 100'700, 0, 100'700},
        // The clock's milliseconds pass 2^32 while the tick count wraps to 0.
        deadline_case{"ahead_across_the_wrap", 5, (std::int64_t{1} << 32) * us_per_ms - 3'500, 0,
                      ((std::int64_t{1} << 32) + 5) * us_per_ms},
        deadline_case{"behind_across_the_wrap", wrap_minus(2), (std::int64_t{1} << 32) * us_per_ms + 4'200,
                      0, (std::int64_t{1} << 32) * us_per_ms + 4'200},
        // 2^31 - 1 ahead is the furthest a tick can be and still be to come;
        // one more and it reads as reached long ago.
        deadline_case{"furthest_ahead", 100 + 0x7fff'ffffu, 100'000, 0,
                      (100 + std::int64_t{0x7fff'ffff}) * us_per_ms},
        deadline_case{"half_the_range_away_is_reached", 100 + 0x8000'0000u, 100'000, 0, 100'000},
        // A tick count whose origin lies just before the wrap.
        deadline_case{"origin_before_the_wrap", 20, 10'500, wrap_minus(30), 50'000},
        deadline_case{"origin_before_the_wrap_reached", wrap_minus(25), 10'500, wrap_minus(30), 10'500}),
    named_by_case);

struct whole_ms_case {
    const char* name;
    std::int64_t us;
    std::int64_t ms;
    friend void PrintTo(const whole_ms_case& c, std::ostream* os) { *os << c.name; }
};

class whole_milliseconds : public ::testing::TestWithParam<whole_ms_case> {};

TEST_P(whole_milliseconds, are_the_quotient_by_a_thousand) {
    EXPECT_EQ(whole_ms_of(GetParam().us), GetParam().ms);
    EXPECT_EQ(whole_ms_of(GetParam().us), GetParam().us / us_per_ms) << "the plain division";
}

// Each 16-bit digit of the time carries a remainder into the next.
INSTANTIATE_TEST_SUITE_P(
    cases, whole_milliseconds,
    ::testing::Values(whole_ms_case{"zero", 0, 0}, whole_ms_case{"just_short_of_one", 999, 0},
                      whole_ms_case{"one", 1000, 1},
                      whole_ms_case{"across_the_low_digit", 0xFFFF + 1'000, 66},
                      whole_ms_case{"across_32_bits", (std::int64_t{1} << 32) + 999, 4'294'968},
                      whole_ms_case{"the_tick_count_wraps", (std::int64_t{1} << 32) * us_per_ms, std::int64_t{1} << 32},
                      whole_ms_case{"a_century_of_microseconds", 3'155'760'000'000'000, 3'155'760'000'000},
                      whole_ms_case{"the_largest", INT64_MAX, INT64_MAX / 1000}),
    named_by_case);

struct pacing_case {
    const char* name;
    std::int64_t queries_ms[4];
    bool waits[4];
    friend void PrintTo(const pacing_case& c, std::ostream* os) { *os << c.name; }
};

class query_pacings : public ::testing::TestWithParam<pacing_case> {};

TEST_P(query_pacings, wait_only_on_a_second_query_in_one_tick) {
    query_pacing pacing;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(query_pacing_waits(pacing, GetParam().queries_ms[i]), GetParam().waits[i]) << "query " << i;
}

INSTANTIATE_TEST_SUITE_P(
    cases, query_pacings,
    ::testing::Values(pacing_case{"each_tick_once", {10, 11, 12, 20}, {false, false, false, false}},
                      pacing_case{"again_within_a_tick", {10, 10, 11, 11}, {false, true, false, true}},
                      // The first query ever never waits, even at tick 0.
                      pacing_case{"first_at_zero", {0, 0, 0, 1}, {false, true, true, false}}),
    named_by_case);

}  // namespace
