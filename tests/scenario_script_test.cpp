// The scenario reader: what a well-formed scenario becomes, and every fault
// it refuses, with the line it names and what it says.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/scenario_script.h"

namespace {

struct hold_list {
    std::vector<std::pair<scenario_ms, scenario_ms>> holds;
    scenario_ms end;
    bool operator==(const hold_list&) const = default;
    friend void PrintTo(const hold_list& h, std::ostream* os) {
        for (const auto& [from, to] : h.holds) *os << "[" << from << ", " << to << ") ";
        *os << "end " << h.end;
    }
};

hold_list read_well(const std::string& text) {
    scenario_script script;
    scenario_fault fault;
    EXPECT_TRUE(read_scenario(text, script, fault)) << fault.line << ": " << fault.what;
    hold_list h{{}, script.end};
    for (const scenario_hold& s : script.holds) h.holds.emplace_back(s.from, s.to);
    return h;
}

struct good_case {
    const char* name;
    const char* text;
    hold_list expected;
    friend void PrintTo(const good_case& c, std::ostream* os) { *os << c.name; }
};

class scenario_reads : public ::testing::TestWithParam<good_case> {};

TEST_P(scenario_reads, into_holds_and_an_end) { EXPECT_EQ(read_well(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    cases, scenario_reads,
    ::testing::Values(
        good_case{"empty_runs_a_minute", "", {{}, 60'000}},
        good_case{"comments_blank_lines_and_spaces",
                  "# a comment\n\n  1.000\tpress   # down\r\n1.5 release\n\t\n",
                  {{{1000, 1500}}, 61'500}},
        good_case{"tap_is_fifty_milliseconds", "3.2 tap\n", {{{3200, 3250}}, 63'200}},
        good_case{"whole_seconds_and_thousandths", "2 tap\n2.051 tap\n", {{{2000, 2050}, {2051, 2101}}, 62'051}},
        good_case{"end_stops_the_run", "1 press\n2 release\n400.000 end\n", {{{1000, 2000}}, 400'000}},
        good_case{"a_press_never_released_lasts_past_the_end", "1 press\n10 end", {{{1000, 10'001}}, 10'000}},
        good_case{"no_newline_at_the_end", "0.001 tap", {{{1, 51}}, 60'001}}),
    [](const auto& info) { return std::string(info.param.name); });

struct fault_case {
    const char* name;
    const char* text;
    int line;
    std::string what;
    friend void PrintTo(const fault_case& c, std::ostream* os) { *os << c.name; }
};

class scenario_refuses : public ::testing::TestWithParam<fault_case> {};

TEST_P(scenario_refuses, naming_the_line_and_the_fault) {
    scenario_script script;
    scenario_fault fault;
    ASSERT_FALSE(read_scenario(GetParam().text, script, fault));
    EXPECT_EQ(fault.line, GetParam().line);
    EXPECT_EQ(fault.what, GetParam().what);
}

constexpr const char* not_a_time =
    "' is not a time in seconds with up to three decimals, at most 1000000.000";

INSTANTIATE_TEST_SUITE_P(
    cases, scenario_refuses,
    ::testing::Values(
        fault_case{"unknown_event", "1 tap\n2 push\n", 2, "'push' is not an event: press, release, tap or end"},
        fault_case{"no_event", "# start\n1.000\n", 2, "no event after the time: press, release, tap or end"},
        fault_case{"event_first", "press 1.000\n", 1, std::string("'press") + not_a_time},
        fault_case{"four_decimals", "1.0005 tap\n", 1, std::string("'1.0005") + not_a_time},
        fault_case{"comma", "1,5 tap\n", 1, std::string("'1,5") + not_a_time},
        fault_case{"negative", "-1 tap\n", 1, std::string("'-1") + not_a_time},
        fault_case{"point_without_decimals", "1. tap\n", 1, std::string("'1.") + not_a_time},
        fault_case{"too_late", "1000000.001 tap\n", 1, std::string("'1000000.001") + not_a_time},
        fault_case{"word_after_the_event", "1 tap twice\n", 1, "'twice' after the event"},
        fault_case{"time_goes_backwards", "2 tap\n\n1 tap\n", 3, "1.000 is not after 2.000 on line 1"},
        fault_case{"time_stands_still", "1 press\n1 release\n", 2, "1.000 is not after 1.000 on line 1"},
        fault_case{"press_while_pressed", "1 press\n2 press\n", 2, "a press while the button is down (pressed on line 1)"},
        fault_case{"tap_while_pressed", "1 press\n2 tap\n", 2, "a tap while the button is down (pressed on line 1)"},
        fault_case{"release_while_released", "1 tap\n2 release\n", 2, "a release while the button is up"},
        fault_case{"release_before_any_press", "1 release\n", 1, "a release while the button is up"},
        fault_case{"inside_a_tap", "1 tap\n1.049 press\n", 2, "the tap on line 1 holds the button down until 1.050"},
        fault_case{"after_the_end", "5 end\n6 tap\n", 2, "an event after the end on line 1"},
        fault_case{"second_end", "5 end\n6 end\n", 2, "an event after the end on line 1"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
