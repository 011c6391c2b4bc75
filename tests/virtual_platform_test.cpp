// The virtual platform's own promises: the tests of the device are only as
// good as the fake they run on.

#include <gtest/gtest.h>

#include <csetjmp>
#include <functional>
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

// A power cut ends whatever seam call the clock reaches it in, at the cut.
// A test's handler leaves the call as a player does, by longjmp.
std::jmp_buf cut_jump;
[[noreturn]] void cut_here() { std::longjmp(cut_jump, 1); }

// Sleeps a second, through the cut; true when it came.
bool sleep_through_cut() {
    if (setjmp(cut_jump) != 0) return true;
    platform_sleep_seconds(1);
    return false;
}

struct cut_case {
    const char* name;
    std::vector<std::pair<vp::ms, vp::ms>> holds;
    std::function<void()> blocked_in;
    vp::ms ends_at;  // where the call ends, whether cut or not
    bool cut;
    friend void PrintTo(const cut_case& c, std::ostream* os) { *os << c.name; }
};

constexpr vp::ms cut_at = 700;

class virtual_power_cut : public ::testing::TestWithParam<cut_case> {};

TEST_P(virtual_power_cut, stops_the_call_the_clock_reaches_it_in) {
    vp::settings s;
    s.power_cut = cut_here;
    vp::reset(s);
    for (const auto& [from, to] : GetParam().holds) vp::hold(from, to);
    vp::cut_power_at(cut_at);
    platform_button_query();
    bool cut = true;
    if (setjmp(cut_jump) == 0) {
        GetParam().blocked_in();
        cut = false;
    }
    EXPECT_EQ(cut, GetParam().cut);
    EXPECT_EQ(vp::now(), GetParam().ends_at);
}

INSTANTIATE_TEST_SUITE_P(
    cases, virtual_power_cut,
    ::testing::Values(
        cut_case{"in_a_pause", {}, [] { platform_sleep_seconds(300); }, cut_at, true},
        cut_case{"in_a_sleep_to_its_very_tick", {}, [] { platform_sleep_until_tick(cut_at); }, cut_at, true},
        cut_case{"not_in_a_sleep_that_ends_before", {}, [] { platform_sleep_until_tick(cut_at - 1); }, cut_at - 1, false},
        cut_case{"in_a_window", {}, [] { platform_wait_for_button_until(5000); }, cut_at, true},
        cut_case{"not_in_a_window_a_press_ends_first", {{600, 650}}, [] { platform_wait_for_button_until(5000); }, 600, false},
        cut_case{"in_a_wait_for_a_release_that_never_comes", {{0, 1'000'000}}, [] { platform_wait_for_button(); }, cut_at, true},
        cut_case{"in_a_wait_with_no_change_to_come", {}, [] { platform_wait_for_button(); }, cut_at, true},
        cut_case{"at_the_next_reading_once_passed", {}, [] {
            vp::advance(cut_at);
            platform_tick_ms();
        }, cut_at, true}),
    [](const auto& info) { return std::string(info.param.name); });

// What the device keeps reaches the next start only through a cut; a run
// from reset() starts with nothing kept.
TEST(virtual_power_cut, carries_what_was_kept_to_the_next_start_only) {
    vp::settings s;
    s.power_cut = cut_here;
    vp::reset(s);
    vp::cut_power_at(cut_at);
    EXPECT_EQ(platform_kept_state().code, 0);
    platform_keep({.code = 703, .penalty_unserved = 1});
    EXPECT_EQ(platform_kept_state().code, 0) << "the start's, not the last kept";
    EXPECT_TRUE(sleep_through_cut());
    EXPECT_EQ(platform_kept_state().code, 703);
    EXPECT_EQ(platform_kept_state().penalty_unserved, 1);
    vp::reset(s);
    EXPECT_EQ(platform_kept_state().code, 0);
    EXPECT_EQ(vp::kept().code, 0);
}

// The board forgets the presses its polls have not seen; a button down at
// the restart, the cut's instant, is a press the first poll sees, even one
// let go before that poll.
struct press_across_cut {
    const char* name;
    vp::ms from;
    vp::ms to;
    bool seen;
};

TEST(virtual_power_cut, forgets_an_unseen_press_and_keeps_one_down_at_the_restart) {
    for (const press_across_cut& c : {
             press_across_cut{"let go before the cut", 300, 400, false},
             press_across_cut{"let go at the cut", 300, cut_at, false},
             press_across_cut{"let go a millisecond after the cut", 300, cut_at + 1, true},
             press_across_cut{"let go before the poll", 300, 900, true},
             press_across_cut{"held at the poll", 300, 2000, true},
             press_across_cut{"begun at the cut", cut_at, cut_at + 1, true},
             press_across_cut{"begun after the cut", cut_at + 100, cut_at + 200, true},
         }) {
        SCOPED_TRACE(c.name);
        vp::settings s;
        s.power_cut = cut_here;
        vp::reset(s);
        vp::hold(c.from, c.to);
        vp::cut_power_at(cut_at);
        platform_button_query();
        EXPECT_TRUE(sleep_through_cut());
        vp::advance(1000 - cut_at);
        EXPECT_EQ(platform_button_query(), c.seen ? 1 : 0);
        // Seen once: the next poll answers the button as it is.
        EXPECT_EQ(platform_button_query(), vp::now() < c.to && vp::now() >= c.from ? 1 : 0);
    }
}

TEST(virtual_power_cut_death, that_the_handler_returns_from_ends_the_test) {
    vp::reset();
    vp::cut_power_at(cut_at);
    EXPECT_DEATH(platform_sleep_seconds(1), "went on through a power cut");
}

}  // namespace
