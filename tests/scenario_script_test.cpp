// The scenario reader: what a well-formed scenario becomes, and every fault
// it refuses, with the line it names and what it says.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/scenario_script.h"

namespace {

// Flattens the holds a script was read into as plain pairs, so a whole result compares with one
// `==`; PrintTo shows each hold as a half-open span.
struct hold_list {
    std::vector<std::pair<scenario_ms, scenario_ms>> holds;
    scenario_ms end;
    bool operator==(const hold_list&) const = default;
    friend void PrintTo(const hold_list& h, std::ostream* os) {
        for (const auto& [from, to] : h.holds) *os << "[" << from << ", " << to << ") ";
        *os << "end " << h.end;
    }
};

// Uses EXPECT rather than ASSERT, because ASSERT_* can only be used in a function returning void.
// A refused text therefore still yields what was read, and the failure names the fault's line and
// message.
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

// Each case compares every hold and the end at once.
TEST_P(scenario_reads, into_holds_and_an_end) { EXPECT_EQ(read_well(GetParam().text), GetParam().expected); }

// With no end line, the run ends a minute after the last event's time. For example, "1.5 release"
// gives 1500 + 60'000 = 61'500, and "3.2 tap" becomes the hold [3200, 3250) with an end of 63'200.
// A press still down at an explicit end of 10'000 is released at 10'001, one millisecond past the
// end.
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

// `text` is a std::string rather than a C string, so a case can carry an embedded NUL byte, as
// nul_byte does through the length-taking constructor.
struct fault_case {
    const char* name;
    std::string text;
    int line;
    std::string what;
    friend void PrintTo(const fault_case& c, std::ostream* os) { *os << c.name; }
};

class scenario_refuses : public ::testing::TestWithParam<fault_case> {};

TEST_P(scenario_refuses, naming_the_line_and_the_fault) {
    scenario_script script;
    scenario_fault fault;
    // ASSERT stops the case here, so the fault's fields are never read when the text was accepted.
    ASSERT_FALSE(read_scenario(GetParam().text, script, fault));
    EXPECT_EQ(fault.line, GetParam().line);
    EXPECT_EQ(fault.what, GetParam().what);
}

// The shared tail of every "not a time" message; the case adds the quoted word in front of it.
constexpr const char* not_a_time =
    "' is not a time in seconds with up to three decimals, at most 1000000.000";

INSTANTIATE_TEST_SUITE_P(
    cases, scenario_refuses,
    ::testing::Values(
        fault_case{"unknown_event", "1 tap\n2 push\n", 2, "'push' is not press, release, tap, reset, end or expect"},
        fault_case{"no_event", "# start\n1.000\n", 2, "nothing after the time: press, release, tap, reset, end or expect"},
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
        fault_case{"second_end", "5 end\n6 end\n", 2, "an event after the end on line 1"},
        // What a message quotes of the file reaches a terminal as text.
        fault_case{"escape_sequence_shown_not_sent", "0.5 \x1b]0;TITLE\a\n", 1,
                   "'\\x1b]0;TITLE\\x07' is not press, release, tap, reset, end or expect"},
        fault_case{"nul_byte", std::string("1 t\0p\n", 6), 1, "'t\\x00p' is not press, release, tap, reset, end or expect"},
        fault_case{"byte_order_mark", "\xef\xbb\xbf" "1 tap\n", 1, std::string("'\\xef\\xbb\\xbf1") + not_a_time},
        fault_case{"backslash_doubled", "1 a\\x41\n", 1, "'a\\\\x41' is not press, release, tap, reset, end or expect"},
        fault_case{"long_word_cut", "1 " + std::string(1 << 20, 'x') + "\n", 1,
                   std::string("'").append(32, 'x') + "...' is not press, release, tap, reset, end or expect"},
        fault_case{"utf8_escaped_too", "1 \xe3\x82\xbf\n", 1, "'\\xe3\\x82\\xbf' is not press, release, tap, reset, end or expect"},
        // Expectations.
        fault_case{"expect_without_a_wire", "1 expect\n", 1, "no wire after expect: lamp or lock"},
        fault_case{"expect_an_unknown_wire", "1 expect door open\n", 1, "'door' is not a wire after expect: lamp or lock"},
        fault_case{"expect_lamp_without_a_state", "1 expect lamp\n", 1, "expect lamp needs lit, dark or blinks"},
        fault_case{"expect_the_lock_lit", "1 expect lock lit\n", 1, "'lit' is not what the lock shows: open or closed"},
        fault_case{"expect_the_lock_to_blink", "1 expect lock blinks 2 until 3\n", 1,
                   "'blinks' is not what the lock shows: open or closed"},
        fault_case{"blinks_without_a_count", "1 expect lamp blinks\n", 1, "no count after blinks: 0 to 1000000"},
        fault_case{"blinks_count_too_large", "1 expect lamp blinks 1000001 until 3\n", 1,
                   "'1000001' is not a count after blinks: 0 to 1000000"},
        fault_case{"blinks_without_a_span", "1 expect lamp blinks 3\n", 1, "blinks needs a span: until and a time"},
        fault_case{"until_without_a_time", "1 expect lamp lit until\n", 1, "no time after until"},
        fault_case{"until_not_a_time", "1 expect lamp lit until soon\n", 1, std::string("'soon") + not_a_time},
        fault_case{"until_not_after_the_start", "2 expect lamp lit until 2\n", 1, "until 2.000 is not after 2.000"},
        fault_case{"word_after_the_expectation", "1 expect lock open now\n", 1, "'now' after the expectation"},
        fault_case{"word_after_the_span", "1 expect lock open until 2 now\n", 1, "'now' after the expectation"},
        fault_case{"expectation_past_the_end", "1 tap\n5 expect lock open\n4 end\n", 2,
                   "5.000 is after the end at 4.000 on line 3"},
        fault_case{"span_past_the_end", "1 expect lock open until 4.001\n4 end\n", 1,
                   "4.001 is after the end at 4.000 on line 2"},
        // Power cuts keep to the rules of every event.
        fault_case{"two_resets_at_one_instant", "1 reset\n1 reset\n", 2, "1.000 is not after 1.000 on line 1"},
        fault_case{"reset_after_the_end", "5 end\n6 reset\n", 2, "an event after the end on line 1"},
        fault_case{"reset_inside_a_tap", "1 tap\n1.020 reset\n", 2,
                   "the tap on line 1 holds the button down until 1.050"},
        fault_case{"word_after_a_reset", "1 reset now\n", 1, "'now' after the event"}),
    [](const auto& info) { return std::string(info.param.name); });

// Expectations: what each line becomes, and that they stand anywhere in the
// file, apart from the order of the events.
std::string described(const scenario_expectation& e) {
    using kind = scenario_expectation::kind;
    // Turns an expectation into one comparable string: the state as 1 or 0, the blink count, and
    // times in milliseconds. The until part appears only for spans.
    std::string out = "line " + std::to_string(e.line) + ": " + (e.wire == scenario_wire::lamp ? "lamp " : "lock ");
    if (e.what == kind::blinks) {
        out += "blinks " + std::to_string(e.blinks);
    } else {
        out += e.value ? "1" : "0";
    }
    out += " at " + std::to_string(e.from);
    if (e.what != kind::state) out += " until " + std::to_string(e.until);
    return out;
}

// The file places expectations before, between and after events, out of time order, and even after
// the end line. Each is read with its own line number, in file order, while the event times still
// have to rise.
TEST(scenario_expectations, read_in_the_order_of_the_file_wherever_they_stand) {
    scenario_script script;
    scenario_fault fault;
    ASSERT_TRUE(read_scenario("5 expect lock closed\n"
                              "1 tap   # events keep their own order\n"
                              "0.5 expect lamp dark\n"
                              "2 tap\n"
                              "2 expect lamp lit until 2.5   # at an event's time\n"
                              "\t3\texpect\tlamp\tblinks\t0\tuntil\t4  \r\n"
                              "10 end\n"
                              "10 expect lock open   # after the end line, at its time\n",
                              script, fault))
        << fault.line << ": " << fault.what;
    std::vector<std::string> read;
    for (const scenario_expectation& e : script.expectations) read.push_back(described(e));
    EXPECT_EQ(read, (std::vector<std::string>{"line 1: lock 1 at 5000", "line 3: lamp 0 at 500",
                                              "line 5: lamp 1 at 2000 until 2500",
                                              "line 6: lamp blinks 0 at 3000 until 4000",
                                              "line 8: lock 0 at 10000"}));
    // The end line fixes the end at 10 s, even though an expectation follows it in the file.
    EXPECT_EQ(script.end, 10'000);
}

// A reset is read with its line, for a player that cannot play it to name;
// it may come at 0 and while the button is held, and it is an event the
// run goes on a minute after.
TEST(scenario_resets, read_in_order_with_their_lines) {
    scenario_script script;
    scenario_fault fault;
    // A reset at 0 is accepted, and a reset between a press and its release does not split the
    // hold.
    ASSERT_TRUE(read_scenario("0 reset\n2 press\n# held across\n3 reset\n4 release\n5 reset\n", script, fault))
        << fault.line << ": " << fault.what;
    std::vector<std::pair<scenario_ms, scenario_line>> read;
    for (const scenario_reset& r : script.resets) read.emplace_back(r.at, r.line);
    // Each reset keeps the line it stands on, counting the comment line.
    EXPECT_EQ(read, (std::vector<std::pair<scenario_ms, scenario_line>>{{0, 1}, {3000, 4}, {5000, 6}}));
    ASSERT_EQ(script.holds.size(), 1u);
    EXPECT_EQ(script.holds[0].from, 2000);
    EXPECT_EQ(script.holds[0].to, 4000);
    // The reset at 5 s counts as the last event: 5000 + 60'000 = 65'000.
    EXPECT_EQ(script.end, 65'000);
}

// Without an end the run goes on to the last moment an expectation names,
// so that none of them looks past it.
TEST(scenario_expectations, stretch_a_run_without_an_end) {
    // The end is the later of a minute after the last event and the last moment an expectation
    // names. With "1 tap": an expectation at 100 s gives 100'000, "until 90" gives 90'000, and one
    // at 2 s leaves 1000 + 60'000 = 61'000.
    EXPECT_EQ(read_well("1 tap\n100 expect lock open\n").end, 100'000);
    EXPECT_EQ(read_well("1 tap\n2 expect lamp lit until 90\n").end, 90'000);
    EXPECT_EQ(read_well("1 tap\n2 expect lock open\n").end, 61'000);
}

// The text's size is capped before its lines are counted, and every line
// within the cap is counted exactly: a file of blank lines cannot make the
// number wrap, as an int did past two gigabytes.
TEST(scenario_size, is_capped_and_every_line_within_it_is_counted) {
    scenario_script script;
    scenario_fault fault;
    // Fills the text to exactly scenario_max_bytes: its newlines plus the five bytes of "1 bad".
    // The fault then stands on line (max − 5) + 1 = max − 4, which checks that the count stays
    // exact at that size.
    std::string text(scenario_max_bytes - 5, '\n');
    text += "1 bad";
    ASSERT_EQ(text.size(), scenario_max_bytes);
    ASSERT_FALSE(read_scenario(text, script, fault));
    EXPECT_EQ(fault.line, static_cast<scenario_line>(scenario_max_bytes - 4));
    EXPECT_EQ(fault.what, "'bad' is not press, release, tap, reset, end or expect");

    text += '\n';
    ASSERT_FALSE(read_scenario(text, script, fault));
    EXPECT_EQ(fault.line, 0);
    EXPECT_EQ(fault.what, "larger than 32 MiB, the most a scenario may hold");
}

}  // namespace
