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

// The longest silence between a hold's repeats, and between a lone byte and
// a byte that repeats it at once.
constexpr std::uint64_t gap = repeat_gap_us;
constexpr std::uint64_t paste_gap = autorepeat_gap_us;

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

// Without key events: a byte, then nothing until the first repeat could have
// come (latest), a byte then as late as a first repeat (from earliest on) is
// one only if repeats follow it, and a press the safe sees shows for
// shown_press_us from the query that first reports it.
constexpr std::uint64_t earliest = first_repeat_earliest_us;
constexpr std::uint64_t latest = first_repeat_latest_us(0);
constexpr std::uint64_t shown = shown_press_us;

INSTANTIATE_TEST_SUITE_P(
    legacy, key_state_scripts,
    ::testing::Values(
        script_case{"tap_is_down_until_the_first_repeat_could_have_come",
                    false,
                    {query(0, 0), on(ms(10), byte), query(ms(20), 1), query(ms(10) + latest, 1),
                     query(ms(10) + latest + 1, 0)}},
        // A tap during a pause is seen by the poll after it, which lights the
        // lamp: it stays down long enough for the lamp to be seen.
        script_case{"tap_seen_late_is_down_for_a_while_from_the_query_that_sees_it",
                    false,
                    {query(0, 0), on(ms(10), byte), query(ms(900), 1),
                     query(ms(900) + shown - 1, 1), query(ms(900) + shown, 0)}},
        script_case{"second_byte_before_any_first_repeat_is_a_new_press",
                    false,
                    {on(0, byte), query(1, 1), on(earliest - 1, byte), changed(earliest, true),
                     query(earliest, 0), changed(earliest + 1, true), query(earliest + 1, 1),
                     changed(earliest + 2, false)}},
        script_case{"second_byte_as_late_as_a_first_repeat_then_repeats_is_one_hold",
                    false,
                    {on(0, byte), query(1, 1), on(ms(400), byte), query(ms(401), 1),
                     on(ms(440), byte), query(ms(440) + gap, 1), query(ms(440) + gap + 1, 0)}},
        script_case{"second_byte_as_late_as_a_first_repeat_alone_is_a_press_of_its_own",
                    false,
                    {on(0, byte), query(1, 1), on(ms(400), byte), changed(ms(400) + gap, false),
                     query(ms(400) + gap, 1), changed(ms(400) + gap + 1, true),
                     query(ms(400) + gap + 1, 0), query(ms(400) + gap + 2, 1),
                     query(ms(400) + latest, 1), query(ms(400) + latest + 1, 0)}},
        script_case{"second_byte_at_the_latest_first_repeat_is_one",
                    false,
                    {on(0, byte), query(1, 1), on(latest, byte), on(latest + ms(30), byte),
                     query(latest + ms(30) + gap, 1), query(latest + ms(30) + gap + 1, 0)}},
        script_case{"two_taps_before_a_query_are_one_press",
                    false,
                    {on(0, byte), on(ms(400), byte), query(ms(600), 1), query(ms(601), 1),
                     query(ms(400) + latest, 1), query(ms(400) + latest + 1, 0)}},
        // A key already held when the safe starts, or a paste.
        script_case{"bytes_closer_than_the_gap_from_the_first_are_one_hold",
                    false,
                    {on(0, byte), query(1, 1), on(paste_gap, byte), on(paste_gap + gap, byte),
                     on(paste_gap + 2 * gap, byte), query(paste_gap + 2 * gap + gap, 1),
                     query(paste_gap + 3 * gap + 1, 0)}},
        script_case{"byte_just_over_the_paste_gap_after_a_lone_one_is_a_new_press",
                    false,
                    {on(0, byte), query(1, 1), on(paste_gap + 1, byte), query(paste_gap + 2, 0),
                     query(paste_gap + 3, 1)}},
        script_case{"focus_out_lets_go_and_the_next_byte_presses",
                    false,
                    {on(0, byte), query(ms(10), 1), on(ms(20), focus_lost), query(ms(30), 0),
                     on(ms(40), byte), query(ms(50), 1)}},
        // Shift+Space from a terminal in a CSI-u mode: a press and never a
        // release, so it must not stick down.
        script_case{"key_event_without_release_lets_go_by_silence",
                    false,
                    {on(0, press), query(ms(10), 1), query(latest, 1), query(latest + 1, 0),
                     on(ms(1500), press), query(ms(1510), 1)}},
        script_case{"repeat_event_holds_like_a_byte",
                    false,
                    {on(0, press), query(1, 1), on(ms(300), repeat), on(ms(340), repeat),
                     query(ms(340) + gap, 1), query(ms(340) + gap + 1, 0)}},
        // The poll that reported the first press has not seen the key up: it
        // must, before the second press, or it would take both for one.
        script_case{"byte_after_a_press_the_poll_has_not_seen_end_answers_the_release_first",
                    false,
                    {on(0, press), on(ms(10), release), query(ms(20), 1), on(ms(30), byte),
                     query(ms(40), 0), query(ms(41), 1)}},
        // A repeat byte is no change; the silence that lets go of the key is
        // one, from the moment it runs out.
        script_case{"silence_that_lets_go_is_a_change",
                    false,
                    {on(0, byte), changed(1, true), query(2, 1), changed(3, false),
                     on(ms(300), byte), changed(ms(300) + 1, false), on(ms(340), byte),
                     changed(ms(340) + 1, false), changed(ms(340) + gap, false),
                     changed(ms(340) + gap + 1, true), query(ms(340) + gap + 1, 0),
                     changed(ms(340) + gap + 2, false)}}),
    [](const auto& info) { return std::string(info.param.name); });

// When a wait for the button must wake at the latest: only a key held by its
// bytes is let go by silence, a microsecond after the silence it may keep.
TEST(key_state_release_due, is_one_microsecond_past_the_silence_a_hold_may_keep) {
    key_state key;
    key_state_reset(key, false);
    EXPECT_EQ(key_state_release_due_us(key), no_release_due);
    key_state_apply(key, byte, start_us);
    EXPECT_EQ(key_state_release_due_us(key), no_release_due) << "due before the safe saw it";
    EXPECT_EQ(key_state_query(key, start_us + 1), 1);
    EXPECT_EQ(key_state_release_due_us(key), start_us + latest + 1);
    key_state_apply(key, byte, start_us + ms(300));
    EXPECT_EQ(key_state_release_due_us(key), start_us + ms(300) + gap + 1) << "second byte alone";
    key_state_apply(key, byte, start_us + ms(340));
    EXPECT_EQ(key_state_release_due_us(key), start_us + ms(340) + gap + 1);
    EXPECT_EQ(key_state_query(key, start_us + ms(340) + gap + 1), 0);
    EXPECT_EQ(key_state_release_due_us(key), no_release_due);

    key_state_reset(key, true);
    key_state_apply(key, press, start_us);
    EXPECT_EQ(key_state_release_due_us(key), no_release_due);
}

// Holds that go on to their repeats tell the keyboard's first-repeat delay,
// the longest seen: a lone byte then keeps the key down only as long as this
// keyboard's first repeat could take.
TEST(key_state_repeat, learns_the_longest_first_repeat_delay_of_the_holds_seen) {
    key_state key;
    key_state_reset(key, false);
    std::uint64_t t = 0;
    // Holds the key from t: a byte, the delay, then a repeat every 33 ms
    // for a second, and lets go.
    const auto hold = [&key, &t](std::uint64_t delay) {
        key_state_apply(key, byte, start_us + t);
        EXPECT_EQ(key_state_query(key, start_us + t + 1), 1);
        for (std::uint64_t at = t + delay; at <= t + ms(1000); at += 33'000) {
            key_state_apply(key, byte, start_us + at);
            EXPECT_EQ(key_state_query(key, start_us + at + 1), 1) << "let go within the hold at " << at;
        }
        t += ms(1300);
        EXPECT_EQ(key_state_query(key, start_us + t), 0) << "still down after the hold";
    };
    hold(ms(500));
    EXPECT_EQ(key.learnt_delay_us, ms(500));
    hold(ms(300));
    EXPECT_EQ(key.learnt_delay_us, ms(500)) << "a shorter delay seen later";
    // A byte as late as a first repeat that no repeat follows is a tap.
    key_state_apply(key, byte, start_us + t);
    key_state_apply(key, byte, start_us + t + ms(400));
    EXPECT_EQ(key_state_query(key, start_us + t + ms(400) + gap + 1), 1);
    EXPECT_EQ(key.learnt_delay_us, ms(500));
    EXPECT_EQ(key_state_query(key, start_us + t + ms(2000)), 0);

    // A lone byte keeps the key down for this keyboard's delay, and some.
    t += ms(3000);
    key_state_apply(key, byte, start_us + t);
    EXPECT_EQ(key_state_query(key, start_us + t + 1), 1);
    EXPECT_EQ(key_state_query(key, start_us + t + ms(500) + repeat_lateness_us), 1);
    EXPECT_EQ(key_state_query(key, start_us + t + ms(500) + repeat_lateness_us + 1), 0);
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

// b after a, from at on.
std::vector<std::uint64_t> joined(std::vector<std::uint64_t> a, std::uint64_t at,
                                  const std::vector<std::uint64_t>& b) {
    for (std::uint64_t t : b) a.push_back(at + t);
    return a;
}

class legacy_holds : public ::testing::TestWithParam<hold_case> {};

TEST_P(legacy_holds, count_as_presses) {
    key_state key;
    key_state_reset(key, false);
    const std::vector<std::uint64_t>& bytes = GetParam().byte_times_us;
    const std::uint64_t end = bytes.back() + latest + shown + GetParam().poll_us;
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
        hold_case{"taps_150ms_apart", bytes_every(0, ms(150), ms(1200)), ms(1), 9},
        hold_case{"taps_150ms_apart_slow_poll", bytes_every(0, ms(150), ms(600)), ms(30), 5},
        hold_case{"taps_120ms_apart", bytes_every(0, ms(120), ms(600)), ms(5), 6},
        hold_case{"autorepeat_every_33ms", bytes_every(0, 33'000, ms(2000)), ms(10), 1},
        hold_case{"autorepeat_every_40ms", bytes_every(0, ms(40), ms(2000)), ms(1), 1},
        hold_case{"autorepeat_every_90ms", bytes_every(0, ms(90), ms(2000)), ms(10), 1},
        hold_case{"autorepeat_at_exactly_the_gap", bytes_every(0, paste_gap, ms(2000)), ms(1), 1},
        hold_case{"repeats_at_exactly_the_gap_after_the_delay", held(ms(300), gap, ms(2000)), ms(1), 1},
        // A hold is one press whatever the keyboard's repeat, in the common
        // range, and however long it lasts.
        hold_case{"hold_250ms_delay_25ms_interval", held(ms(250), ms(25), ms(3000)), ms(1), 1},
        hold_case{"hold_660ms_delay_40ms_interval", held(ms(660), ms(40), ms(3000)), ms(10), 1},
        hold_case{"hold_500ms_delay_90ms_interval", held(ms(500), ms(90), ms(3000)), ms(10), 1},
        hold_case{"hold_just_past_its_first_repeat", held(ms(300), ms(33), ms(340)), ms(1), 1},
        hold_case{"hold_of_one_minute", held(ms(300), ms(33), ms(60'000)), ms(50), 1},
        // Taps as far apart as a first repeat may be, before anything is
        // learnt.
        hold_case{"taps_250ms_apart", bytes_every(0, ms(250), ms(2000)), ms(1), 9},
        hold_case{"taps_400ms_apart", bytes_every(0, ms(400), ms(3200)), ms(1), 9},
        hold_case{"taps_660ms_apart", bytes_every(0, ms(660), ms(5280)), ms(10), 9},
        hold_case{"taps_150ms_apart_after_a_hold",
                  joined(held(ms(300), ms(33), ms(2000)), ms(2200), bytes_every(0, ms(150), ms(1200))),
                  ms(1), 10},
        hold_case{"holds_after_taps_400ms_apart",
                  joined(bytes_every(0, ms(400), ms(1200)), ms(1600), held(ms(500), ms(40), ms(1500))),
                  ms(1), 5},
        hold_case{"two_holds_150ms_apart",
                  joined(held(ms(300), ms(33), ms(1000)), ms(1150), held(ms(300), ms(33), ms(1000))),
                  ms(1), 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
