// The virtual platform's own promises: the tests of the device are only as
// good as the fake they run on.

#include <gtest/gtest.h>

#include <vector>

#include "platform/platform.h"
#include "platform/virtual/virtual_platform.h"

namespace {

// The poll answers "down now, or went down since the previous poll".
struct query_case {
    const char* name;
    std::vector<std::pair<vp::ms, vp::ms>> holds;
    std::vector<vp::ms> polls;
    std::vector<int> answers;
    friend void PrintTo(const query_case& c, std::ostream* os) { *os << c.name; }
};

class virtual_button_query : public ::testing::TestWithParam<query_case> {};

TEST_P(virtual_button_query, answers_down_or_went_down_since_the_last_poll) {
    vp::settings s;
    s.poll_step_us = 0;
    vp::reset(s);
    for (const auto& [from, to] : GetParam().holds) vp::hold(from, to);
    std::vector<int> answers;
    for (const vp::ms at : GetParam().polls) {
        vp::advance(at - vp::now());
        answers.push_back(platform_button_query());
    }
    EXPECT_EQ(answers, GetParam().answers);
}

INSTANTIATE_TEST_SUITE_P(
    cases, virtual_button_query,
    ::testing::Values(query_case{"up", {}, {10, 20}, {0, 0}},
                      query_case{"held_across_polls", {{5, 25}}, {10, 20, 30}, {1, 1, 0}},
                      query_case{"tap_between_polls_once", {{12, 14}}, {10, 20, 30}, {0, 1, 0}},
                      query_case{"down_from_its_first_millisecond", {{10, 11}}, {10, 11}, {1, 0}},
                      query_case{"short_hold_inside_a_long_one", {{0, 100}, {10, 20}}, {5, 50, 100}, {1, 1, 0}},
                      query_case{"holds_given_out_of_order", {{40, 45}, {12, 14}}, {10, 20, 30, 50}, {0, 1, 0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// The wait for the button jumps to the next change of the button or to the
// start of the tick it waits for, whichever comes first; a change since the
// previous poll returns at once.
struct wait_case {
    const char* name;
    std::vector<std::pair<vp::ms, vp::ms>> holds;
    vp::ms poll_at;
    vp::ms wait_at;
    std::uint32_t until_tick;
    vp::ms wakes_at;
    std::uint32_t first_tick = 0;  // the tick count at time 0
    friend void PrintTo(const wait_case& c, std::ostream* os) { *os << c.name; }
};

class virtual_button_wait : public ::testing::TestWithParam<wait_case> {};

TEST_P(virtual_button_wait, wakes_at_the_first_change_or_the_tick) {
    vp::settings s;
    s.poll_step_us = 0;
    s.first_tick = GetParam().first_tick;
    vp::reset(s);
    for (const auto& [from, to] : GetParam().holds) vp::hold(from, to);
    vp::advance(GetParam().poll_at);
    platform_button_query();
    vp::advance(GetParam().wait_at - GetParam().poll_at);
    platform_wait_for_button_until(GetParam().until_tick);
    EXPECT_EQ(vp::now_us(), GetParam().wakes_at * 1000);
}

INSTANTIATE_TEST_SUITE_P(
    cases, virtual_button_wait,
    ::testing::Values(wait_case{"nothing_until_the_tick", {}, 10, 10, 500, 500},
                      wait_case{"press_before_the_tick", {{100, 200}}, 10, 10, 500, 100},
                      wait_case{"release_before_the_tick", {{5, 200}}, 10, 10, 500, 200},
                      wait_case{"tick_before_the_press", {{600, 700}}, 10, 10, 500, 500},
                      wait_case{"change_since_the_poll_returns_at_once", {{20, 30}}, 10, 40, 500, 40},
                      wait_case{"tick_already_reached", {}, 10, 600, 500, 600},
                      wait_case{"tick_behind_across_the_wrap", {}, 10, 10, 0x1'0000'0000 - 1, 10},
                      wait_case{"tick_ahead_across_the_wrap", {}, 10, 10, 0x100, 0x200, 0xFFFF'FF00}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(virtual_button_wait, without_a_tick_waits_for_the_release) {
    vp::reset();
    vp::hold(0, 90'000);
    platform_button_query();
    platform_wait_for_button();
    EXPECT_EQ(vp::now(), 90'000);
}

TEST(virtual_button_wait_death, without_a_tick_or_a_change_ends_the_test) {
    vp::reset();
    EXPECT_DEATH(platform_wait_for_button(), "never changes");
}

}  // namespace
