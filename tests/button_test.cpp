// Counting presses in a window, and the lamp patterns built on waits.

#include <gtest/gtest.h>

#include <vector>

#include "device/button.h"
#include "device/clock.h"
#include "device/lamp_signals.h"
#include "device/panel.h"
#include "tests/scenario.h"

namespace {

struct window_case {
    const char* name;
    std::vector<std::pair<vp::ms, vp::ms>> holds;  // relative to the window's opening
    int expected;
    friend void PrintTo(const window_case& c, std::ostream* os) { *os << c.name; }
};

class press_window : public ::testing::TestWithParam<window_case> {};

TEST_P(press_window, counts_changes_from_up_to_down) {
    vp::reset();
    ASSERT_TRUE(safe_start_up());
    constexpr vp::ms opens = 2000;
    vp::advance(opens);
    for (const auto& [from, to] : GetParam().holds) vp::hold(opens + from, opens + to);
    EXPECT_EQ(count_presses(5000), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    windows, press_window,
    ::testing::Values(
        window_case{"none", {}, 0},
        window_case{"five_taps", {{100, 150}, {1000, 1050}, {2000, 2050}, {3000, 3050}, {4000, 4050}}, 5},
        window_case{"one_long_hold", {{500, 4000}}, 1},
        window_case{"held_when_it_opens", {{-800, 1000}}, 0},
        window_case{"held_when_it_opens_then_pressed_again", {{-800, 1000}, {2000, 2100}}, 1},
        window_case{"held_throughout", {{-800, 9000}}, 0},
        window_case{"tapped_just_before_it_opens", {{-300, -250}, {1000, 1050}}, 1},
        window_case{"pressed_after_it_closes", {{5100, 5200}}, 0},
        window_case{"tapped_in_its_last_millisecond", {{4999, 5049}}, 1},
        window_case{"tapped_as_the_closing_reading_comes", {{5000, 5050}}, 1},
        window_case{"tapped_a_millisecond_after_it_closes", {{5001, 5051}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// With a clock that ticks a whole millisecond per reading and polls that take
// no time, the reading that finds the window over is followed by one more
// poll, at the window's very end; a press there still counts.
TEST(press_window, counts_a_press_seen_by_the_poll_after_the_closing_reading) {
    vp::settings s;
    s.reading_step_us = 1000;
    s.poll_step_us = 0;
    vp::reset(s);
    clock_start();
    vp::advance(2000);
    vp::hold(2000 + 5001, 2000 + 5100);
    EXPECT_EQ(count_presses(5000), 1);
}

// Between polls the window sleeps until the button changes or the window
// ends, so its passes are counted by the changes, not by the milliseconds.
struct pass_case {
    const char* name;
    std::vector<std::pair<vp::ms, vp::ms>> holds;  // relative to the window's opening
    int expected;
    int most_queries;
    int reading_step_us = 50;  // longer than a tap: taps fall between two passes
    friend void PrintTo(const pass_case& c, std::ostream* os) { *os << c.name; }
};

class press_window_passes : public ::testing::TestWithParam<pass_case> {};

TEST_P(press_window_passes, follow_the_button_not_the_clock) {
    vp::settings s;
    s.reading_step_us = GetParam().reading_step_us;
    vp::reset(s);
    clock_start();
    constexpr vp::ms opens = 2000;
    vp::advance(opens);
    for (const auto& [from, to] : GetParam().holds) vp::hold(opens + from, opens + to);
    EXPECT_EQ(count_presses(5000), GetParam().expected);
    EXPECT_LE(vp::button_queries(), GetParam().most_queries);
    EXPECT_GE(vp::now(), opens + 5000) << "the window closed early";
    EXPECT_LE(vp::now(), opens + 5000 + 2 * GetParam().reading_step_us / 1000 + 1)
        << "the window closed late";
}

INSTANTIATE_TEST_SUITE_P(
    windows, press_window_passes,
    ::testing::Values(
        // The opening poll, the first pass's, and the pass at the end.
        pass_case{"no_presses", {}, 0, 3},
        pass_case{"held_throughout", {{-800, 9000}}, 0, 3},
        // Each tap wakes the window twice, and each wake-up polls at most twice.
        pass_case{"five_taps", {{100, 150}, {1000, 1050}, {2000, 2050}, {3000, 3050}, {4000, 4050}}, 5, 3 + 5 * 4},
        pass_case{"a_hold_of_four_seconds", {{500, 4500}}, 1, 3 + 4},
        // Each tap is over before the pass that wakes for it polls: it still
        // counts, once.
        pass_case{"taps_between_two_passes", {{100, 101}, {900, 901}, {1700, 1701}, {4990, 4991}}, 4, 3 + 4 * 4, 3000},
        // The release, a new press and its release all come before one poll,
        // which answers "went down" for a key already up; the next answers up,
        // and the press after it counts.
        pass_case{"a_press_already_over_while_held", {{-800, 1000}, {1001, 1002}, {2000, 2050}}, 1, 3 + 4 * 3, 3000}),
    [](const auto& info) { return std::string(info.param.name); });

class lamp_signals : public safe_scenario {
  protected:
    void SetUp() override {
        safe_scenario::SetUp();
        vp::advance(1000);  // clear of the start screen's status lines
    }
};

TEST_F(lamp_signals, blink_of_no_flashes_leaves_the_lamp_as_it_was) {
    set_lamp_indicator(1);
    const auto lines = vp::timeline().size();
    blink(0, 200, 800);
    blink(-3, 200, 800);
    EXPECT_EQ(vp::timeline().size(), lines);
    EXPECT_TRUE(last_shown().lamp_lit);
}

TEST_F(lamp_signals, error_signal_is_ten_flashes_in_one_second_ending_dark) {
    const vp::ms t = now();
    signal_error();
    EXPECT_EQ(now() - t, 1000);
    EXPECT_EQ(panel(t, t + 1000), expect::blink(t, 10, 50, 50, unlocked));
    EXPECT_FALSE(last_shown().lamp_lit);
}

TEST_F(lamp_signals, acknowledgement_lights_the_lamp_for_one_second_ending_dark) {
    const vp::ms t = now();
    flash_ack();
    EXPECT_EQ(panel(t, t + 1000), (timeline{{t, lit, unlocked}, {t + 1000, dark, unlocked}}));
}

TEST_F(lamp_signals, nothing_is_polled_while_the_lamp_blinks) {
    const vp::ms t = now();
    blink(3, 200, 133);
    signal_error();
    EXPECT_FALSE(polled(t, now()));
}

}  // namespace
