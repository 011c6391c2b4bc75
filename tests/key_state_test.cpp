// The button's state, from decoded events and the times they came.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/button/key_state.h"
#include "platform/vt/key_input_of.h"

namespace {

using enum key_input;

// Far from zero, so that nothing can pass by assuming the clock starts there.
constexpr std::uint64_t start_us = 1'000'000'000'000;

constexpr std::uint64_t ms(std::uint64_t m) { return m * 1000; }

// One line of a script: an event that arrives, a query and its answer, or a
// look at whether a wait for the button would wake.
enum class act { event, query, change_check };

struct step {
    std::uint64_t at_us;  // after start_us
    act what;
    key_input event;
    int expected;
};

step on(std::uint64_t at_us, key_input event) { return {at_us, act::event, event, 0}; }
step query(std::uint64_t at_us, int expected) { return {at_us, act::query, other, expected}; }
step changed(std::uint64_t at_us, bool expected) {
    return {at_us, act::change_check, other, expected ? 1 : 0};
}

struct script_case {
    const char* name;
    bool exact;
    std::vector<step> steps;
    friend void PrintTo(const script_case& c, std::ostream* os) { *os << c.name; }
};

class key_state_scripts : public ::testing::TestWithParam<script_case> {};

TEST_P(key_state_scripts, answer_each_query) {
    key_state key;
    key_state_reset(key, GetParam().exact);
    for (const step& s : GetParam().steps) {
        if (s.what == act::query)
            EXPECT_EQ(key_state_query(key, start_us + s.at_us), s.expected)
                << "query at " << s.at_us << " us";
        else if (s.what == act::change_check)
            EXPECT_EQ(key_state_changed(key, start_us + s.at_us), s.expected != 0)
                << "change check at " << s.at_us << " us";
        else
            key_state_apply(key, s.event, start_us + s.at_us);
    }
}

constexpr std::uint64_t gap = autorepeat_gap_us;

INSTANTIATE_TEST_SUITE_P(
    exact, key_state_scripts,
    ::testing::Values(
        script_case{"up_until_pressed", true, {query(0, 0), query(ms(500), 0)}},
        script_case{"held_from_press_to_release",
                    true,
                    {on(0, press), query(ms(10), 1), query(ms(5000), 1),
                     on(ms(5010), release), query(ms(5020), 0)}},
        script_case{"tap_between_two_queries_reported_once",
                    true,
                    {query(0, 0), on(ms(10), press), on(ms(20), release),
                     query(ms(30), 1), query(ms(40), 0)}},
        script_case{"repeats_keep_it_down_and_press_nothing",
                    true,
                    {on(0, press), query(ms(10), 1), on(ms(500), repeat),
                     on(ms(540), repeat), query(ms(550), 1), on(ms(560), release),
                     query(ms(570), 0)}},
        script_case{"repeat_while_up_is_no_press",
                    true,
                    {query(0, 0), on(ms(10), repeat), query(ms(20), 0)}},
        script_case{"second_press_while_down_is_no_new_press",
                    true,
                    {on(0, press), query(ms(10), 1), on(ms(20), press),
                     on(ms(30), release), query(ms(40), 0)}},
        script_case{"focus_out_lets_go",
                    true,
                    {on(0, press), query(ms(10), 1), on(ms(20), focus_lost), query(ms(30), 0),
                     on(ms(40), key_input_of(key_event::focus_in)), query(ms(50), 0)}},
        script_case{"press_after_focus_out_counts",
                    true,
                    {on(0, press), query(ms(10), 1), on(ms(20), focus_lost),
                     on(ms(30), press), on(ms(40), release), query(ms(50), 1)}},
        script_case{"space_bytes_are_text",
                    true,
                    {on(0, byte), query(ms(10), 0), on(ms(20), byte),
                     on(ms(30), byte), query(ms(40), 0)}},
        script_case{"other_keys_do_nothing",
                    true,
                    {on(0, key_input_of(key_event::interrupt_press)), on(ms(1), key_input_of(key_event::quit_press)), on(ms(2), key_input_of(key_event::suspend_press)),
                     on(ms(3), key_input_of(key_event::flags_reply)), on(ms(4), key_input_of(key_event::cursor_reply)), query(ms(10), 0),
                     changed(ms(11), false)}},
        // What wakes a wait for the button: a press or a release since the
        // previous query, never a repeat or a release of a key already up.
        script_case{"press_and_release_are_changes_repeats_are_not",
                    true,
                    {query(0, 0), changed(1, false), on(ms(10), press), changed(ms(11), true),
                     query(ms(20), 1), changed(ms(21), false), on(ms(30), repeat),
                     changed(ms(31), false), on(ms(40), release), changed(ms(41), true),
                     query(ms(50), 0), changed(ms(51), false), on(ms(60), focus_lost),
                     changed(ms(61), false)}},
        // The query that reports a tap already over answers 1 with the key
        // up: the next one answers 0, and a wait must not sleep through that.
        script_case{"tap_between_two_queries_is_a_change_until_both_answers_are_in",
                    true,
                    {query(0, 0), on(ms(10), press), on(ms(20), release),
                     changed(ms(25), true), query(ms(30), 1), changed(ms(31), true),
                     query(ms(32), 0), changed(ms(33), false)}},
        script_case{"release_press_release_while_held_is_a_change_until_both_answers_are_in",
                    true,
                    {on(0, press), query(ms(10), 1), on(ms(20), release),
                     on(ms(30), press), on(ms(40), release), query(ms(50), 1),
                     changed(ms(51), true), query(ms(52), 0), changed(ms(53), false)}}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    legacy, key_state_scripts,
    ::testing::Values(
        script_case{"tap_is_down_until_the_gap_passes",
                    false,
                    {query(0, 0), on(ms(10), byte), query(ms(20), 1), query(ms(10) + gap, 1),
                     query(ms(10) + gap + 1, 0)}},
        script_case{"tap_between_two_queries_reported_once",
                    false,
                    {query(0, 0), on(ms(10), byte), query(ms(500), 1), query(ms(510), 0)}},
        script_case{"byte_exactly_one_gap_later_holds",
                    false,
                    {on(0, byte), query(1, 1), on(gap, byte), query(2 * gap, 1),
                     query(2 * gap + 1, 0)}},
        script_case{"byte_just_over_one_gap_later_is_a_new_press",
                    false,
                    {on(0, byte), query(1, 1), query(gap + 1, 0), on(gap + 1, byte),
                     query(gap + 2, 1)}},
        script_case{"focus_out_lets_go_and_the_next_byte_presses",
                    false,
                    {on(0, byte), query(ms(10), 1), on(ms(20), focus_lost), query(ms(30), 0),
                     on(ms(40), byte), query(ms(50), 1)}},
        // Shift+Space from a terminal in a CSI-u mode: a press and never a
        // release, so it must not stick down.
        script_case{"key_event_without_release_lets_go_after_the_gap",
                    false,
                    {on(0, press), query(ms(10), 1), query(gap, 1), query(gap + 1, 0),
                     on(ms(500), press), query(ms(510), 1)}},
        script_case{"repeat_event_holds_like_a_byte",
                    false,
                    {on(0, press), query(1, 1), on(ms(90), repeat),
                     query(ms(90) + gap, 1), query(ms(90) + gap + 1, 0)}},
        script_case{"byte_after_release_event_presses",
                    false,
                    {on(0, press), on(ms(10), release), query(ms(20), 1),
                     on(ms(30), byte), query(ms(40), 1), query(ms(40) + gap + 1, 0)}},
        // A repeat byte is no change; the silence that lets go of the key is
        // one, from the moment it runs out.
        script_case{"silence_that_lets_go_is_a_change",
                    false,
                    {on(0, byte), changed(1, true), query(2, 1), changed(3, false),
                     on(ms(40), byte), changed(ms(40) + 1, false), changed(ms(40) + gap, false),
                     changed(ms(40) + gap + 1, true), query(ms(40) + gap + 1, 0),
                     changed(ms(40) + gap + 2, false)}}),
    [](const auto& info) { return std::string(info.param.name); });

// When a wait for the button must wake at the latest: only a key held by its
// bytes is let go by silence, a microsecond after the gap.
TEST(key_state_release_due, is_one_microsecond_past_the_gap_after_the_last_byte) {
    key_state key;
    key_state_reset(key, false);
    EXPECT_EQ(key_state_release_due_us(key), no_release_due);
    key_state_apply(key, byte, start_us);
    key_state_apply(key, byte, start_us + ms(40));
    EXPECT_EQ(key_state_release_due_us(key), start_us + ms(40) + gap + 1);
    EXPECT_EQ(key_state_query(key, start_us + ms(40) + gap + 1), 1);  // went down since
    EXPECT_EQ(key_state_query(key, start_us + ms(40) + gap + 1), 0);
    EXPECT_EQ(key_state_release_due_us(key), no_release_due);

    key_state_reset(key, true);
    key_state_apply(key, press, start_us);
    EXPECT_EQ(key_state_release_due_us(key), no_release_due);
}

// What the safe's poll sees without key events: a key tapped or held as the
// terminal repeats it, polled every poll_us, counted as the times the answer
// goes from 0 to 1.
struct hold_case {
    const char* name;
    std::vector<std::uint64_t> byte_times_us;
    std::uint64_t poll_us;
    int expected_presses;
    friend void PrintTo(const hold_case& c, std::ostream* os) { *os << c.name; }
};

std::vector<std::uint64_t> bytes_every(std::uint64_t from, std::uint64_t interval,
                                       std::uint64_t until) {
    std::vector<std::uint64_t> times;
    for (std::uint64_t t = from; t <= until; t += interval) times.push_back(t);
    return times;
}

// A key held down: one byte, the terminal's first-repeat delay, then a byte
// every interval until it is let go.
std::vector<std::uint64_t> held(std::uint64_t delay, std::uint64_t interval, std::uint64_t until) {
    std::vector<std::uint64_t> times = bytes_every(delay, interval, until);
    times.insert(times.begin(), 0);
    return times;
}

class legacy_holds : public ::testing::TestWithParam<hold_case> {};

TEST_P(legacy_holds, count_as_presses) {
    key_state key;
    key_state_reset(key, false);
    const std::vector<std::uint64_t>& bytes = GetParam().byte_times_us;
    const std::uint64_t end = bytes.back() + 2 * gap + GetParam().poll_us;
    std::size_t next = 0;
    int presses = 0;
    int previous = 0;
    for (std::uint64_t now = 0; now <= end; now += GetParam().poll_us) {
        for (; next < bytes.size() && bytes[next] <= now; ++next)
            key_state_apply(key, byte, start_us + bytes[next]);
        const int answer = key_state_query(key, start_us + now);
        presses += answer && !previous;
        previous = answer;
    }
    EXPECT_EQ(presses, GetParam().expected_presses);
    EXPECT_EQ(previous, 0) << "still down long after the last byte";
}

INSTANTIATE_TEST_SUITE_P(
    cases, legacy_holds,
    ::testing::Values(
        hold_case{"one_tap", {ms(10)}, ms(10), 1},
        hold_case{"taps_150ms_apart", bytes_every(0, ms(150), ms(600)), ms(10), 5},
        hold_case{"taps_150ms_apart_slow_poll", bytes_every(0, ms(150), ms(600)), ms(30), 5},
        hold_case{"taps_120ms_apart", bytes_every(0, ms(120), ms(600)), ms(5), 6},
        hold_case{"autorepeat_every_33ms", bytes_every(0, 33'000, ms(2000)), ms(10), 1},
        hold_case{"autorepeat_every_40ms", bytes_every(0, ms(40), ms(2000)), ms(1), 1},
        hold_case{"autorepeat_every_90ms", bytes_every(0, ms(90), ms(2000)), ms(10), 1},
        hold_case{"autorepeat_at_exactly_the_gap", bytes_every(0, gap, ms(2000)), ms(1), 1},
        // The first-repeat delay is longer than any gap that still tells taps
        // apart: a long hold shows as two presses, hence "tap, don't hold".
        hold_case{"hold_through_first_repeat_delay", held(ms(500), ms(33), ms(2000)), ms(10), 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
