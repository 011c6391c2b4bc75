// Expectations held against a panel's history: what meets them, and what an
// unmet one says. The history is the start of a registration, with a flash
// lit and put out within one millisecond at 20 s.

#include <gtest/gtest.h>

#include <string>

#include "program/scenario_check.h"

namespace {

// Builds the history every case is checked against: the lamp lights at 1.0 s, 2.5 s and 4.5 s,
// goes out at 1.5 s, 2.7 s and 9.5 s, and lights and goes out both at 20.000 s. The lock changes
// once, closing at 52.498 s; the unmet messages below show it counted as open from 0 s until then.
panel_history shown() {
    panel_history h;
    for (const auto& [at, lit] : std::initializer_list<std::pair<scenario_ms, bool>>{
             {1000, true}, {1500, false}, {2500, true}, {2700, false}, {4500, true}, {9500, false},
             {20'000, true}, {20'000, false}})
        note_change(h.lamp, at, lit);
    note_change(h.lock, 52'498, true);
    return h;
}

// One checked expectation: `unmet` is the exact message the check must return, so a case also
// fixes the wording and number format of the failure text.
struct check_case {
    const char* name;
    scenario_expectation expected;
    std::string unmet;  // "" when met
    friend void PrintTo(const check_case& c, std::ostream* os) { *os << c.name; }
};

class expectation_checked : public ::testing::TestWithParam<check_case> {};

TEST_P(expectation_checked, against_the_panel_shown) {
    // Compares the whole message, and a fresh history is built for each case, so no case can see
    // changes left by another.
    EXPECT_EQ(unmet_expectation(GetParam().expected, shown()), GetParam().unmet);
}

using kind = scenario_expectation::kind;
using enum scenario_wire;

// A state expectation names one instant, so `from` and `until` are both set to it.
scenario_expectation state_at(scenario_wire wire, bool value, scenario_ms at) {
    return {.what = kind::state, .wire = wire, .value = value, .from = at, .until = at};
}
scenario_expectation held(scenario_wire wire, bool value, scenario_ms from, scenario_ms until) {
    return {.what = kind::held, .wire = wire, .value = value, .from = from, .until = until};
}
// No wire is set here; the messages of the blink cases name the lamp.
scenario_expectation blinks(std::int64_t n, scenario_ms from, scenario_ms until) {
    return {.what = kind::blinks, .blinks = n, .from = from, .until = until};
}

// Spans are inclusive at `from` and exclusive at `until`. blinks(2, 1000, 4500) counts the
// lightings at 1.0 s and 2.5 s, but not the one at 4.5 s. held(lamp, lit, 4500, 9500) is met
// because the change at 9.5 s falls on the excluded end; with an end of 9501 the lamp is dark at
// 9.500 s and the case fails.
INSTANTIATE_TEST_SUITE_P(
    cases, expectation_checked,
    ::testing::Values(
        check_case{"lit_in_the_millisecond_it_lights", state_at(lamp, true, 1000), ""},
        check_case{"dark_in_the_millisecond_it_goes_out", state_at(lamp, false, 1500), ""},
        check_case{"dark_while_lit", state_at(lamp, false, 1200),
                   "expected lamp dark at 1.200 s, was lit (lit since 1.000 s)"},
        check_case{"closed_while_open_from_the_start", state_at(lock, true, 3000),
                   "expected lock closed at 3.000 s, was open (open since 0.000 s)"},
        check_case{"closed_once_locked", state_at(lock, true, 60'000), ""},
        check_case{"a_flash_ends_its_millisecond_dark", state_at(lamp, false, 20'000), ""},
        check_case{"lit_at_a_flash", state_at(lamp, true, 20'000),
                   "expected lamp lit at 20.000 s, was dark (dark since 20.000 s)"},
        check_case{"held_up_to_the_change", held(lamp, true, 4500, 9500), ""},
        check_case{"held_past_the_change", held(lamp, true, 4500, 9501),
                   "expected lamp lit from 4.500 s until 9.501 s, was dark at 9.500 s"},
        check_case{"held_from_a_wrong_start", held(lamp, true, 4400, 9500),
                   "expected lamp lit from 4.400 s until 9.500 s, was dark at 4.400 s (dark since 2.700 s)"},
        check_case{"held_across_a_flash", held(lamp, false, 10'000, 30'000),
                   "expected lamp dark from 10.000 s until 30.000 s, was lit at 20.000 s"},
        check_case{"held_lock", held(lock, false, 0, 52'498), ""},
        check_case{"blinks_from_inclusive_until_exclusive", blinks(2, 1000, 4500), ""},
        check_case{"blinks_count_a_flash", blinks(1, 19'000, 21'000), ""},
        check_case{"blinks_none", blinks(0, 10'000, 19'999), ""},
        check_case{"blinks_too_few", blinks(3, 1000, 4500),
                   "expected lamp blinks 3 from 1.000 s until 4.500 s, blinked 2 (lit at 1.000, 2.500 s)"},
        check_case{"blinks_where_none", blinks(1, 10'000, 19'000),
                   "expected lamp blinks 1 from 10.000 s until 19.000 s, blinked 0"}),
    [](const auto& info) { return std::string(info.param.name); });

// Twelve 100 ms flashes, one each second from 1 s to 12 s. The message lists the first ten
// lighting times and then "...", so a long run of blinks cannot make the message unbounded.
TEST(expectation_checked, lists_at_most_ten_of_the_blinks) {
    panel_history h;
    for (scenario_ms at = 1000; at < 13'000; at += 1000) {
        note_change(h.lamp, at, true);
        note_change(h.lamp, at + 100, false);
    }
    EXPECT_EQ(unmet_expectation(blinks(1, 0, 20'000), h),
              "expected lamp blinks 1 from 0.000 s until 20.000 s, blinked 12 (lit at 1.000, 2.000, "
              "3.000, 4.000, 5.000, 6.000, 7.000, 8.000, 9.000, 10.000, ... s)");
}

}  // namespace
