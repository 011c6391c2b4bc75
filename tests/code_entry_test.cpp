// Entering a code by counted presses: the value, and the lamp's timeline.

#include <gtest/gtest.h>

#include "device/clock.h"
#include "device/code_entry.h"
#include "tests/scenario.h"

namespace {

class code_entry : public safe_scenario {};

// With no presses every window closes empty, so the code is 0 and the entry runs its full length.
// Before each position the lamp flashes as many times as the position's rank: once before the
// units, twice before the tens, three times before the hundreds, then stays lit for a 5000 ms
// window.
TEST_F(code_entry, runs_the_prompts_and_windows_of_the_timeline_table) {
    const vp::ms start = now();
    EXPECT_EQ(enter_code(), 0);
    EXPECT_EQ(now() - start, full_entry);

    // Every lamp change of one full entry, as the panel shows it.
    const timeline table = {
        {1000, lit, unlocked},  {1200, dark, unlocked},                        // prompt 1
        {3000, lit, unlocked},  {8000, dark, unlocked},                        // units
        {9000, lit, unlocked},  {9200, dark, unlocked},  {9500, lit, unlocked},  {9700, dark, unlocked},
        {11000, lit, unlocked}, {16000, dark, unlocked},                       // tens
        {17000, lit, unlocked}, {17200, dark, unlocked}, {17333, lit, unlocked}, {17533, dark, unlocked},
        {17666, lit, unlocked}, {17866, dark, unlocked},
        {18999, lit, unlocked}, {23999, dark, unlocked},                       // hundreds
    };
    EXPECT_EQ(panel(start + 1, start + full_entry), table);
    // Checking the same table against expect::entry ties the helper that other tests rely on to
    // this literal timeline.
    EXPECT_EQ(expect::entry(0, unlocked), table);
}

// Presses per position in entry order, units first, with the code they must give and how long the
// entry must last.
struct presses_case {
    std::array<int, 3> presses;
    int code;
    vp::ms lasts;
    friend void PrintTo(const presses_case& c, std::ostream* os) { print_presses(c.presses, os); }
};

class entered_code : public safe_scenario, public ::testing::WithParamInterface<presses_case> {};

// Presses are scheduled before the entry starts; {3, 0, 7} must give 703, so presses[0] is the
// units. The lamp must end dark whatever the outcome.
TEST_P(entered_code, counts_units_then_tens_then_hundreds) {
    const auto [presses, code, lasts] = GetParam();
    tap_code(now(), presses);
    const vp::ms start = now();
    EXPECT_EQ(enter_code(), code);
    EXPECT_EQ(now() - start, lasts);
    EXPECT_EQ(last_shown().lamp_lit, dark);
}

// Ten presses in one position is malformed, and the entry then stops at the end of that position's
// window; in {9, 24, 0} the tens fail, so it ends at entry_ends[1].
INSTANTIATE_TEST_SUITE_P(
    digits, entered_code,
    ::testing::Values(presses_case{{3, 0, 7}, 703, full_entry},
                      presses_case{{1, 2, 3}, 321, full_entry},
                      presses_case{{9, 9, 9}, 999, full_entry},
                      presses_case{{0, 0, 0}, 0, full_entry},
                      presses_case{{10, 0, 0}, malformed_code, entry_ends[0]},
                      presses_case{{0, 10, 0}, malformed_code, entry_ends[1]},
                      presses_case{{0, 0, 10}, malformed_code, entry_ends[2]},
                      presses_case{{9, 24, 0}, malformed_code, entry_ends[1]}),
    [](const auto& info) {
        // Names each case by its three counts, as presses_3_0_7.
        const auto& p = info.param.presses;
        return "presses_" + std::to_string(p[0]) + "_" + std::to_string(p[1]) + "_" +
               std::to_string(p[2]);
    });

// The three early taps must all be ignored, leaving the units at 2 and the tens at 1, hence 12.
TEST_F(code_entry, does_not_count_a_press_made_during_the_prompt_or_pause_before_a_window) {
    const vp::ms start = now();
    tap(start + 1100);                       // during the first prompt
    tap(start + window_opens[0] - 200);      // in the pause before the units
    tap(start + window_opens[1] - 10);       // just before the tens open
    tap_code(start, {2, 1, 0});
    EXPECT_EQ(enter_code(), 12);
}

// The press already down when the units window opens is not counted; only the tap after its
// release is, so the code is 1.
TEST_F(code_entry, counts_a_digit_from_a_button_held_into_its_window_only_after_release) {
    const vp::ms start = now();
    hold(start + window_opens[0] - 300, start + window_opens[0] + 1000);
    tap(start + window_opens[0] + 2000);
    EXPECT_EQ(enter_code(), 1);
}

}  // namespace
