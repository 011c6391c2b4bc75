// The safe end to end: registration, locking, unlocking, relocking, clearing
// and the penalty, each checked against the front panel's timeline.

#include <gtest/gtest.h>

#include "tests/scenario.h"

namespace {

// The first poll comes one second after the start screen; holding the button
// from 500 ms to 1.5 s lights the lamp at 1 s and starts the entry at 1.5 s.
constexpr vp::ms first_poll = 1000;
constexpr vp::ms first_entry = 1500;
constexpr vp::ms confirmation = first_entry + full_entry + 1000;
constexpr vp::ms registered = confirmation + full_entry;
// An opened safe closes after its one-second acknowledgement and 30 idle
// passes of a second each.
constexpr vp::ms relock_after = 1000 + 30 * 1000;
// A wrong code: a second of error signal, then five minutes of penalty
// without a poll.
constexpr vp::ms penalty_ends_after_a_wrong_code = 1000 + 300'000;
constexpr vp::ms pass_pause = 1000;

TEST_F(safe_scenario, shows_the_lock_open_and_the_lamp_dark_at_start) {
    // The start screen's own status line shows the lock indicator's initial
    // value; it is overwritten at once with the real, open lock.
    EXPECT_EQ(panel(0, 0), (timeline{{0, dark, closed}, {0, dark, unlocked}}));
    run_until(60'000);
    EXPECT_EQ(panel(1, 60'000), timeline{});
}

// The panel through a registration held from 500 ms to 1.5 s whose two
// entries agree: the safe locks and acknowledges.
timeline registered_and_locked() {
    timeline t = expect::held(first_poll, first_entry, unlocked);
    t += expect::entry(first_entry, unlocked);
    t += expect::entry(confirmation, unlocked);
    t += expect::lamp(registered, dark, closed);
    t += expect::ack(registered, closed);
    return t;
}

TEST_F(safe_scenario, registers_a_code_entered_twice_and_locks) {
    register_by_taps(500, first_entry, {3, 0, 7}, {3, 0, 7});
    run_until(registered + 2000);
    EXPECT_EQ(panel(1, registered + 2000), registered_and_locked());
}

// The real poll is paced as platform_button_query() promises: taps still
// count, and every lamp change stays within a millisecond of the schedule
// over a whole registration.
class polls_at_a_tick_pace : public safe_scenario {
  protected:
    void SetUp() override {
        vp::settings s;
        s.poll_waits_for_next_tick = true;
        start_with(s);
    }
};

TEST_F(polls_at_a_tick_pace, keep_the_registration_within_a_millisecond_of_the_schedule) {
    register_by_taps(500, first_entry, {3, 0, 7}, {3, 0, 7});
    run_until(registered + 2100);

    const timeline expected = registered_and_locked();
    const timeline actual = panel(1, registered + 2100);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(::testing::PrintToString(expected[i]));
        EXPECT_EQ(actual[i].lamp_lit, expected[i].lamp_lit);
        EXPECT_EQ(actual[i].lock_closed, expected[i].lock_closed);
        EXPECT_GE(actual[i].at, expected[i].at);
        EXPECT_LE(actual[i].at, expected[i].at + 1);
    }
}

TEST_F(safe_scenario, keeps_the_safe_open_when_the_confirmation_disagrees) {
    register_by_taps(500, first_entry, {3, 2, 1}, {4, 2, 1});
    run_until(registered + 60'000);

    EXPECT_EQ(panel(registered, registered + 60'000), expect::error_signal(registered, unlocked));
}

TEST_F(safe_scenario, refuses_a_malformed_first_entry_without_asking_to_confirm) {
    hold(500, first_entry);
    tap_code(first_entry, {0, 12, 0});
    const vp::ms refused = first_entry + entry_ends[1];
    run_until(refused + 5000);

    timeline expected = expect::held(first_poll, first_entry, unlocked);
    expected += expect::entry(first_entry, unlocked, 2);
    expected += expect::error_signal(refused, unlocked);
    EXPECT_EQ(panel(1, refused + 5000), expected);
}

TEST_F(safe_scenario, registering_zero_clears_at_once_and_leaves_the_safe_open) {
    hold(500, first_entry);
    const vp::ms cleared = first_entry + full_entry;
    run_until(cleared + 120'000);

    timeline expected = expect::held(first_poll, first_entry, unlocked);
    expected += expect::entry(first_entry, unlocked);
    expected += expect::ack(cleared, unlocked);
    EXPECT_EQ(panel(1, cleared + 120'000), expected);
}

// From a safe locked with 703: the poll one second after the acknowledgement
// starts an unlock attempt for a hold around it.
class locked_safe : public safe_scenario {
  protected:
    void SetUp() override {
        safe_scenario::SetUp();
        const vp::ms locked_at = register_by_taps(500, first_entry, {3, 0, 7}, {3, 0, 7});
        poll = locked_at + 1000 + 1000;
        attempt = poll + 500;
        opened = attempt + full_entry;
    }
    void try_code(std::array<int, 3> presses) {
        hold(poll - 500, attempt);
        tap_code(attempt, presses);
    }
    vp::ms poll = 0;
    vp::ms attempt = 0;
    vp::ms opened = 0;
};

TEST_F(locked_safe, opens_for_the_right_code_and_relocks_after_thirty_idle_passes) {
    try_code({3, 0, 7});
    const vp::ms relocked = opened + relock_after;
    run_until(relocked + 5000);

    timeline expected = expect::held(poll, attempt, closed);
    expected += expect::entry(attempt, closed);
    expected += expect::lamp(opened, dark, unlocked);
    expected += expect::ack(opened, unlocked);
    expected += expect::lamp(relocked, dark, closed);
    expected += expect::error_signal(relocked, closed);
    EXPECT_EQ(panel(poll, relocked + 5000), expected);
    // The same moments read back from the panel, so that a safe opened or
    // closed early, late or never fails by name.
    const vp::ms opened_seen = lock_shown(unlocked, attempt);
    EXPECT_EQ(opened_seen, attempt + full_entry);
    EXPECT_EQ(lock_shown(closed, opened_seen) - opened_seen, relock_after);
}

TEST_F(locked_safe, punishes_a_wrong_code_with_five_minutes_without_polling) {
    try_code({3, 0, 8});
    const vp::ms penalty_ends = opened + 1000 + 300'000;
    tap(opened + 100'000);  // made and released during the penalty
    run_until(penalty_ends + 5000);

    timeline expected = expect::held(poll, attempt, closed);
    expected += expect::entry(attempt, closed);
    expected += expect::error_signal(opened, closed);
    // The tap starts nothing: the polls after the penalty find the button up.
    EXPECT_EQ(panel(poll, penalty_ends + 5000), expected);
    EXPECT_FALSE(polled(opened + 1, penalty_ends - 1));
    EXPECT_TRUE(polled(penalty_ends + 1000, penalty_ends + 1000));
    // Read back from the polls: the first after the signal is the penalty's
    // end, which forgets the presses made in it; the next pass's comes a
    // second later.
    const vp::ms ended_seen = first_poll_from(opened + 1);
    EXPECT_EQ(ended_seen - opened, penalty_ends_after_a_wrong_code);
    EXPECT_EQ(first_poll_from(ended_seen + 1) - ended_seen, pass_pause);
}

// Nothing counts in the penalty: the poll a second after it answers only a
// press made after it or a button still down, never a press the penalty hid.
struct penalty_end_case {
    const char* name;
    vp::ms from, to;      // the hold, from the penalty's end
    vp::ms seen, let_go;  // from the penalty's end; seen < 0: no entry starts
    friend void PrintTo(const penalty_end_case& c, std::ostream* os) { *os << c.name; }
};

class press_at_the_penalty_end : public locked_safe, public ::testing::WithParamInterface<penalty_end_case> {};

TEST_P(press_at_the_penalty_end, starts_an_entry_only_when_made_or_held_after_it) {
    const penalty_end_case& c = GetParam();
    try_code({3, 0, 8});
    const vp::ms ends = opened + 1000 + 300'000;
    hold(ends + c.from, ends + c.to);
    run_until(ends + 5000);

    const timeline after = panel(opened + 1001, ends + 5000);
    if (c.seen < 0) {
        EXPECT_EQ(after, timeline{});
    } else {
        // The entry's first prompt comes a second after the release.
        EXPECT_EQ(panel(opened + 1001, ends + c.let_go + 999), expect::held(ends + c.seen, ends + c.let_go, closed));
        EXPECT_FALSE(after.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    edges, press_at_the_penalty_end,
    ::testing::Values(penalty_end_case{"tap_early_in_it", -299'000, -298'900, -1, -1},
                      penalty_end_case{"released_at_its_end", -100, 0, -1, -1},
                      penalty_end_case{"pressed_at_its_end_and_let_go", 0, 100, -1, -1},
                      penalty_end_case{"held_across_its_end_and_let_go_before_the_poll", -100, 500, -1, -1},
                      penalty_end_case{"pressed_1ms_after_it", 1, 100, 1000, 1000},
                      penalty_end_case{"held_from_it_through_the_poll", -1000, 1500, 1000, 1500}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(locked_safe, a_press_during_the_acknowledgement_starts_a_registration) {
    try_code({3, 0, 7});
    tap(opened + 400);
    run_until(opened + 3000);
    // No pass counts down: the first poll after the acknowledgement sees the
    // tap and runs a registration instead.
    EXPECT_EQ(panel(opened, opened + 3000),
              expect::lamp(opened, dark, unlocked) + expect::ack(opened, unlocked) +
                  expect::held(opened + 2000, opened + 2000, unlocked) +
                  expect::lamp(opened + 3000, lit, unlocked));
}

TEST_F(locked_safe, takes_no_presses_at_all_as_the_wrong_code_zero) {
    try_code({0, 0, 0});
    run_until(opened + 2000);
    EXPECT_EQ(panel(opened, opened + 2000), expect::error_signal(opened, closed));
}

// A digit of ten presses or more ends the entry one second after its window,
// without the later prompts; while closed that is ignored, with no penalty.
struct malformed_case {
    std::array<int, 3> presses;
    int digits_run;
    friend void PrintTo(const malformed_case& c, std::ostream* os) { print_presses(c.presses, os); }
};

class malformed_unlock : public locked_safe, public ::testing::WithParamInterface<malformed_case> {};

TEST_P(malformed_unlock, is_ignored_and_the_next_pass_polls_again) {
    const auto [presses, digits_run] = GetParam();
    try_code(presses);
    const vp::ms ended = attempt + entry_ends[static_cast<std::size_t>(digits_run - 1)];
    run_until(ended + 5000);

    timeline expected = expect::held(poll, attempt, closed);
    expected += expect::entry(attempt, closed, digits_run);
    EXPECT_EQ(panel(poll, ended + 5000), expected);
    EXPECT_TRUE(polled(ended + 1000, ended + 1000));
}

INSTANTIATE_TEST_SUITE_P(each_digit, malformed_unlock,
                         ::testing::Values(malformed_case{{10, 0, 0}, 1},
                                           malformed_case{{0, 10, 0}, 2},
                                           malformed_case{{9, 9, 15}, 3}),
                         [](const auto& info) { return "digit_" + std::to_string(info.param.digits_run); });

// A safe opened with 703; the countdown to relocking is running.
class opened_safe : public locked_safe {
  protected:
    void SetUp() override {
        locked_safe::SetUp();
        try_code({3, 0, 7});
        run_until(opened + 1000);
        // Five idle passes after the acknowledgement, a hold across the sixth.
        next_poll = opened + 1000 + 6000;
        entry = next_poll + 500;
    }
    vp::ms next_poll = 0;
    vp::ms entry = 0;
};

TEST_F(opened_safe, registering_a_new_code_relocks_at_once_with_it) {
    const vp::ms locked_at = register_by_taps(next_poll - 500, entry, {2, 4, 0}, {2, 4, 0});
    run_until(locked_at + 1000);
    EXPECT_EQ(panel(locked_at, locked_at + 1000),
              expect::lamp(locked_at, dark, closed) + expect::ack(locked_at, closed));

    // The new code opens it.
    const vp::ms poll = locked_at + 2000;
    hold(poll - 500, poll + 500);
    tap_code(poll + 500, {2, 4, 0});
    const vp::ms reopened = poll + 500 + full_entry;
    run_until(reopened + 1000);
    EXPECT_EQ(panel(reopened, reopened), expect::lamp(reopened, dark, unlocked) +
                                             expect::lamp(reopened, lit, unlocked));
}

TEST_F(opened_safe, registering_zero_leaves_it_open_for_good) {
    hold(next_poll - 500, entry);
    const vp::ms cleared = entry + full_entry;
    run_until(cleared + 600'000);
    EXPECT_EQ(panel(cleared, cleared + 600'000), expect::ack(cleared, unlocked));
}

TEST_F(opened_safe, a_failed_registration_keeps_the_code_and_the_countdown) {
    const vp::ms refused = register_by_taps(next_poll - 500, entry, {1, 2, 3}, {1, 2, 4});
    // Five passes counted down before, 25 left after the error signal.
    const vp::ms relocked = refused + 1000 + 25 * 1000;
    run_until(relocked + 1000);
    EXPECT_EQ(panel(refused, relocked + 1000),
              expect::error_signal(refused, unlocked) + expect::lamp(relocked, dark, closed) +
                  expect::error_signal(relocked, closed));

    // 703 still opens it.
    const vp::ms poll = relocked + 1000 + 1000;
    hold(poll - 500, poll + 500);
    tap_code(poll + 500, {3, 0, 7});
    const vp::ms reopened = poll + 500 + full_entry;
    run_until(reopened + 1);
    const timeline then = panel(reopened, reopened);
    ASSERT_FALSE(then.empty()) << "no status line where 703 opens it";
    EXPECT_EQ(then.front(), (vp::status{reopened, dark, unlocked}));
}

TEST_F(opened_safe, a_press_during_the_relock_signal_starts_an_unlock_attempt) {
    const vp::ms relocked = opened + relock_after;
    tap(relocked + 300);
    run_until(relocked + 2500);
    EXPECT_EQ(panel(relocked + 1000, relocked + 2500),
              expect::held(relocked + 2000, relocked + 2000, closed));
}

TEST_F(safe_scenario, keeps_the_lamp_lit_while_the_button_is_held) {
    hold(500, 90'000);
    run_until(90'000 + 1000);
    EXPECT_EQ(panel(1, 90'000), expect::held(first_poll, 90'000, unlocked));
}

// The wait for the release has no end of its own and sleeps until the button
// changes: a hold of a minute and a half costs a few polls, and so does the
// code entry that follows it.
TEST_F(safe_scenario, sleeps_through_a_long_hold_until_the_release) {
    hold(500, 90'000);
    run_until(90'000 + full_entry);
    EXPECT_EQ(panel(1, 90'001), expect::held(first_poll, 90'000, unlocked));
    EXPECT_LE(vp::button_queries(), 20);
}

// The whole road, register then unlock then relock, with one of the clock's
// limits passed in the middle of the code entries.
struct clock_origin {
    const char* name;
    std::uint32_t first_tick;
    vp::ms uptime;
    friend void PrintTo(const clock_origin& c, std::ostream* os) { *os << c.name; }
};

class across_a_clock_limit : public safe_scenario,
                             public ::testing::WithParamInterface<clock_origin> {
  protected:
    void SetUp() override { start(GetParam().first_tick, GetParam().uptime); }
};

TEST_P(across_a_clock_limit, registers_unlocks_and_relocks_on_time) {
    const vp::ms locked_at = register_by_taps(500, first_entry, {3, 0, 7}, {3, 0, 7});
    const vp::ms poll = locked_at + 2000;
    hold(poll - 500, poll + 500);
    tap_code(poll + 500, {3, 0, 7});
    const vp::ms opened = poll + 500 + full_entry;
    const vp::ms relocked = opened + relock_after;
    run_until(relocked + 1000);

    timeline expected = expect::held(first_poll, first_entry, unlocked);
    expected += expect::entry(first_entry, unlocked);
    expected += expect::entry(confirmation, unlocked);
    expected += expect::lamp(registered, dark, closed) + expect::ack(registered, closed);
    expected += expect::held(poll, poll + 500, closed) + expect::entry(poll + 500, closed);
    expected += expect::lamp(opened, dark, unlocked) + expect::ack(opened, unlocked);
    expected += expect::lamp(relocked, dark, closed) + expect::error_signal(relocked, closed);
    EXPECT_EQ(panel(1, relocked + 1000), expected);
    // The waits for the button end on the right tick across the limit too:
    // one that ended at once would turn each window into thousands of polls.
    EXPECT_LE(vp::button_queries(), 400);
}

constexpr vp::ms days_24_8 = INT32_MAX;

INSTANTIATE_TEST_SUITE_P(
    origins, across_a_clock_limit,
    ::testing::Values(clock_origin{"tick_count_wraps_in_the_first_entry", UINT32_MAX - 10'000, 0},
                      clock_origin{"tick_count_wraps_in_the_unlock", UINT32_MAX - 70'000, 0},
                      clock_origin{"signed_limit_in_the_first_prompt", 0, days_24_8 - 2600},
                      clock_origin{"signed_limit_in_the_confirmation", 0, days_24_8 - 40'000},
                      clock_origin{"signed_limit_in_the_relock_signal", 0, days_24_8 - 111'500}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
