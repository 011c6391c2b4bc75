// Cases taken from the safe's own timelines and edge cases. Times are worked out
// by hand from the rules, not from the model.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "model/rules_model.h"

// Found by argument lookup, so they live beside model_change.
std::ostream& operator<<(std::ostream& out, const model_change& c) {
    return out << "{" << c.at_ms << (c.lamp_lit ? ", lit" : ", dark") << (c.lock_closed ? ", closed}" : ", open}");
}

bool operator==(const model_change& a, const model_change& b) {
    return a.at_ms == b.at_ms && a.lamp_lit == b.lamp_lit && a.lock_closed == b.lock_closed;
}

namespace {

using k = model_event_kind;

// Offsets from the start of an entry (the release that ends the lit lamp).
constexpr std::int64_t window_open[3] = {3000, 11000, 18999};
constexpr std::int64_t window_close[3] = {8000, 16000, 23999};
constexpr std::int64_t entry_ms = 24999;

// A tap released before the first poll: the poll at 1000 sees it and the lamp is
// lit and put out at that instant, so the first entry starts at 1000.
constexpr std::int64_t first_entry = 1000;
constexpr std::int64_t confirm_entry = first_entry + entry_ms + 1000;  // 26999
constexpr std::int64_t registered_at = confirm_entry + entry_ms;       // 51998, lock closes
constexpr std::int64_t unlock_entry = registered_at + 1000 + 2000;     // poll at 53998 missed, 54998 seen
constexpr std::int64_t unlock_end = unlock_entry + entry_ms;           // 79997

struct holds_builder {
    std::vector<model_hold> holds;

    holds_builder& tap(std::int64_t at, std::int64_t len = 100) {
        holds.push_back({at, at + len});
        return *this;
    }
    holds_builder& hold(std::int64_t from, std::int64_t to) {
        holds.push_back({from, to});
        return *this;
    }
    // n distinct presses well inside the window that opens at window_at.
    holds_builder& digit(std::int64_t window_at, int n) {
        for (int i = 0; i < n; ++i) tap(window_at + 500 + 200 * i);
        return *this;
    }
    // The units are entered first, so code 703 is presses 3, 0, 7.
    holds_builder& code(std::int64_t entry_at, int units, int tens, int hundreds) {
        digit(entry_at + window_open[0], units);
        digit(entry_at + window_open[1], tens);
        return digit(entry_at + window_open[2], hundreds);
    }
    // 703 registered and confirmed from the start, then an unlock attempt with the given presses.
    holds_builder& registered_703() {
        tap(first_entry - 500);
        code(first_entry, 3, 0, 7);
        return code(confirm_entry, 3, 0, 7);
    }
    holds_builder& unlock_attempt(int units, int tens, int hundreds) {
        tap(unlock_entry - 500);
        return code(unlock_entry, units, tens, hundreds);
    }
};

struct expected_event {
    std::int64_t at_ms;
    model_event_kind kind;
    std::int64_t value;
    int detail;
    bool operator==(const expected_event&) const = default;
};

std::ostream& operator<<(std::ostream& out, const expected_event& e) {
    return out << "{" << e.at_ms << ", kind " << static_cast<int>(e.kind) << ", " << e.value << ", "
               << e.detail << "}";
}

// The events that tell what the safe decided; polls and countdown ticks are left to other checks.
bool is_decision(model_event_kind kind) {
    switch (kind) {
    case k::entry_started:
    case k::entry_finished:
    case k::code_changed:
    case k::locked:
    case k::unlocked:
    case k::error_signal_started:
    case k::ack_started:
    case k::penalty_started:
    case k::penalty_ended:
        return true;
    default:
        return false;
    }
}

std::vector<expected_event> decisions(const std::vector<model_event>& events, std::int64_t from_ms) {
    std::vector<expected_event> out;
    for (const auto& e : events) {
        if (e.at_ms >= from_ms && is_decision(e.kind)) out.push_back({e.at_ms, e.kind, e.value, e.detail});
    }
    return out;
}

std::vector<std::int64_t> window_counts(const std::vector<model_event>& events) {
    std::vector<std::int64_t> out;
    for (const auto& e : events) {
        if (e.kind == k::window_closed) out.push_back(e.value);
    }
    return out;
}

// The panel as it stands after every change up to and including at_ms.
model_change panel_at(const std::vector<model_change>& changes, std::int64_t at_ms) {
    model_change now = changes.front();
    for (const auto& c : changes) {
        if (c.at_ms <= at_ms) now = c;
    }
    return now;
}

// --- the full entry timeline, change by change ----------------------------------

TEST(model_timeline, registering_zero_runs_one_full_entry_and_acknowledges) {
    // Held across the first poll: lit at 1000, dark on release at 1500; entry of 0, 0, 0.
    const auto changes = model_predict({{500, 1500}}, 40000);
    constexpr std::int64_t s = 1500;
    const std::vector<model_change> expected = {
        {0, false, false},
        {1000, true, false}, {s, false, false},
        // prompt 1: one flash 200 lit, 800 dark; pause; window of the units
        {s + 1000, true, false}, {s + 1200, false, false},
        {s + 3000, true, false}, {s + 8000, false, false},
        // prompt 2: two flashes 200 lit, 300 dark
        {s + 9000, true, false}, {s + 9200, false, false}, {s + 9500, true, false}, {s + 9700, false, false},
        {s + 11000, true, false}, {s + 16000, false, false},
        // prompt 3: three flashes 200 lit, 133 dark, ending at 17.999 s
        {s + 17000, true, false}, {s + 17200, false, false}, {s + 17333, true, false},
        {s + 17533, false, false}, {s + 17666, true, false}, {s + 17866, false, false},
        {s + 18999, true, false}, {s + 23999, false, false},
        // 24.999 s after the entry began, 0 is returned: the code is cleared and acknowledged
        {s + 24999, true, false}, {s + 25999, false, false},
    };
    EXPECT_EQ(changes, expected);
}

TEST(model_timeline, relock_after_31_seconds_closes_then_blinks_ten_times) {
    std::vector<model_change> changes;
    std::vector<model_event> events;
    model_run(holds_builder{}.registered_703().unlock_attempt(3, 0, 7).holds, unlock_end + 40000, changes,
              events);
    std::vector<model_change> expected = {
        {unlock_end, false, false}, {unlock_end, true, false}, {unlock_end + 1000, false, false},
        {unlock_end + 31000, false, true},  // lock first, then the error signal
    };
    for (int i = 0; i < 10; ++i) {
        expected.push_back({unlock_end + 31000 + 100 * i, true, true});
        expected.push_back({unlock_end + 31000 + 100 * i + 50, false, true});
    }
    const auto from = std::find_if(changes.begin(), changes.end(),
                                   [](const model_change& c) { return c.at_ms >= unlock_end; });
    EXPECT_EQ(std::vector<model_change>(from, changes.end()), expected);
    const auto ticks = std::count_if(events.begin(), events.end(),
                                     [](const model_event& e) { return e.kind == k::countdown_tick; });
    EXPECT_EQ(ticks, 30);
}

// --- whole stories, judged by the decisions the safe made ------------------------

struct story {
    std::string name;
    std::vector<model_hold> holds;
    std::int64_t end_ms;
    std::int64_t from_ms;  // decisions before this are not compared
    std::vector<expected_event> decisions;
    std::int64_t probe_ms;
    bool probe_lamp;
    bool probe_lock;
};

std::ostream& operator<<(std::ostream& out, const story& s) { return out << s.name; }

std::vector<story> stories() {
    constexpr std::int64_t c1 = confirm_entry;
    constexpr std::int64_t r = registered_at;
    constexpr std::int64_t u = unlock_end;
    return {
        {"register_703_from_presses_3_0_7", holds_builder{}.registered_703().holds, r + 5000, 0,
         {{first_entry, k::entry_started, 0, model_entry_first},
          {first_entry + entry_ms, k::entry_finished, 703, 0},
          {c1, k::entry_started, 0, model_entry_confirm},
          {r, k::entry_finished, 703, 0},
          {r, k::code_changed, 703, 0},
          {r, k::locked, 703, 0},
          {r, k::ack_started, 0, 0}},
         r + 1000, false, true},
        {"confirmation_that_differs_keeps_the_safe_open",
         holds_builder{}.tap(500).code(first_entry, 3, 2, 1).code(c1, 4, 2, 1).holds, r + 5000, 0,
         {{first_entry, k::entry_started, 0, model_entry_first},
          {first_entry + entry_ms, k::entry_finished, 123, 0},
          {c1, k::entry_started, 0, model_entry_confirm},
          {r, k::entry_finished, 124, 0},
          {r, k::error_signal_started, 0, 0}},
         r + 1000, false, false},
        {"malformed_first_digit_ends_entry_after_its_pause",
         holds_builder{}.tap(500).code(first_entry, 10, 0, 0).holds, first_entry + 20000, 0,
         {{first_entry, k::entry_started, 0, model_entry_first},
          {first_entry + 9000, k::entry_finished, -1, 1},
          {first_entry + 9000, k::error_signal_started, 0, 0}},
         first_entry + 9550, false, false},
        {"malformed_second_digit", holds_builder{}.tap(500).code(first_entry, 9, 10, 0).holds, first_entry + 20000,
         0,
         {{first_entry, k::entry_started, 0, model_entry_first},
          {first_entry + 17000, k::entry_finished, -1, 2},
          {first_entry + 17000, k::error_signal_started, 0, 0}},
         first_entry + 17000, true, false},
        {"malformed_third_digit_in_confirmation",
         holds_builder{}.tap(500).code(first_entry, 1, 0, 0).code(c1, 0, 0, 12).holds, r + 5000, c1,
         {{c1, k::entry_started, 0, model_entry_confirm},
          {r, k::entry_finished, -1, 3},
          {r, k::error_signal_started, 0, 0}},
         r + 5000, false, false},
        {"unlock_then_register_zero_clears_and_stays_open",
         holds_builder{}.registered_703().unlock_attempt(3, 0, 7).tap(u + 5500).holds, u + 200000, u,
         {{u, k::entry_finished, 703, 0},
          {u, k::unlocked, 703, 0},
          {u, k::ack_started, 0, 0},
          // polls at u+2000 .. u+5000 tick down; the tap is seen at u+6000
          {u + 6000, k::entry_started, 0, model_entry_first},
          {u + 6000 + entry_ms, k::entry_finished, 0, 0},
          {u + 6000 + entry_ms, k::code_changed, 0, 703},
          {u + 6000 + entry_ms, k::ack_started, 0, 0}},
         u + 200000, false, false},
        {"unlock_then_new_code_closes_at_once",
         holds_builder{}.registered_703().unlock_attempt(3, 0, 7).tap(u + 5500)
             .code(u + 6000, 5, 0, 0).code(u + 6000 + entry_ms + 1000, 5, 0, 0).holds,
         u + 100000, u + 1,
         {{u + 6000, k::entry_started, 0, model_entry_first},
          {u + 6000 + entry_ms, k::entry_finished, 5, 0},
          {u + 7000 + entry_ms, k::entry_started, 0, model_entry_confirm},
          {u + 7000 + 2 * entry_ms, k::entry_finished, 5, 0},
          {u + 7000 + 2 * entry_ms, k::code_changed, 5, 703},
          {u + 7000 + 2 * entry_ms, k::locked, 5, 0},
          {u + 7000 + 2 * entry_ms, k::ack_started, 0, 0}},
         u + 100000, false, true},
        {"wrong_code_penalty_forgets_a_press_made_during_it",
         holds_builder{}.registered_703().unlock_attempt(3, 0, 8).tap(u + 100000).holds, u + 310000, u,
         {{u, k::entry_finished, 803, 0},
          {u, k::error_signal_started, 0, 0},
          {u + 1000, k::penalty_started, 1, 0},
          // the press made during the penalty starts nothing after it
          {u + 301000, k::penalty_ended, 0, 0}},
         u + 302000, false, true},
        {"no_presses_while_closed_is_a_wrong_code",
         holds_builder{}.registered_703().unlock_attempt(0, 0, 0).holds, u + 2000, u,
         {{u, k::entry_finished, 0, 0}, {u, k::error_signal_started, 0, 0}, {u + 1000, k::penalty_started, 1, 0}},
         u + 2000, false, true},
        {"malformed_while_closed_is_ignored",
         holds_builder{}.registered_703().unlock_attempt(0, 11, 0).tap(unlock_entry + 17500).holds,
         unlock_entry + 20000, unlock_entry,
         {{unlock_entry, k::entry_started, 0, model_entry_unlock},
          {unlock_entry + 17000, k::entry_finished, -1, 2},
          // no signal; the press in the closing pause starts a new attempt at the next poll
          {unlock_entry + 18000, k::entry_started, 0, model_entry_unlock}},
         unlock_entry + 17000, false, true},
    };
}

class model_story : public testing::TestWithParam<story> {};

TEST_P(model_story, decides_as_the_rules_say) {
    const story& s = GetParam();
    std::vector<model_change> changes;
    std::vector<model_event> events;
    model_run(s.holds, s.end_ms, changes, events);
    EXPECT_EQ(decisions(events, s.from_ms), s.decisions);
    const model_change at = panel_at(changes, s.probe_ms);
    EXPECT_EQ(at.lamp_lit, s.probe_lamp);
    EXPECT_EQ(at.lock_closed, s.probe_lock);
    EXPECT_EQ(model_predict(s.holds, s.end_ms), changes);
}

INSTANTIATE_TEST_SUITE_P(stories, model_story, testing::ValuesIn(stories()),
                         [](const testing::TestParamInfo<story>& info) { return info.param.name; });

// --- presses at the edges of a window and of a poll ------------------------------

struct edge_case {
    std::string name;
    std::vector<model_hold> holds;  // after the tap that starts the entry at 1000
    std::vector<std::int64_t> counts;
};

std::ostream& operator<<(std::ostream& out, const edge_case& e) { return out << e.name; }

std::vector<edge_case> edge_cases() {
    constexpr std::int64_t open = first_entry + window_open[0];    // 4000
    constexpr std::int64_t close = first_entry + window_close[0];  // 9000
    constexpr std::int64_t open2 = first_entry + window_open[1];
    return {
        {"press_1ms_before_opening_is_held_at_opening", {{open - 1, open + 100}}, {0, 0, 0}},
        {"press_at_opening_is_the_starting_state", {{open, open + 100}}, {0, 0, 0}},
        {"press_1ms_after_opening_counts", {{open + 1, open + 100}}, {1, 0, 0}},
        {"press_and_release_in_the_pause_before_is_not_counted", {{open - 600, open - 500}}, {0, 0, 0}},
        // The counting loop's first poll, at the opening instant, sees the button up again.
        {"remembered_press_before_opening_then_one_inside", {{open - 600, open - 500}, {open + 1000, open + 1100}},
         {1, 0, 0}},
        {"press_1ms_before_closing_counts", {{close - 1, close + 100}}, {1, 0, 0}},
        {"press_at_closing_counts", {{close, close + 100}}, {1, 0, 0}},
        {"press_1ms_after_closing_is_not_counted", {{close + 1, close + 100}}, {0, 0, 0}},
        {"held_into_the_window_counts_only_after_release", {{open - 500, open + 500}, {open + 700, open + 800}},
         {1, 0, 0}},
        {"held_across_the_whole_window", {{open - 500, close + 500}}, {0, 0, 0}},
        {"held_across_prompt_two_into_window_two", {{close - 100, open2 + 300}, {open2 + 500, open2 + 600}},
         {1, 1, 0}},
        {"five_distinct_presses_count_five", holds_builder{}.digit(open, 5).holds, {5, 0, 0}},
    };
}

class model_window_edge : public testing::TestWithParam<edge_case> {};

TEST_P(model_window_edge, counts_presses_as_the_rules_say) {
    std::vector<model_hold> holds = {{first_entry - 500, first_entry - 400}};
    holds.insert(holds.end(), GetParam().holds.begin(), GetParam().holds.end());
    std::vector<model_change> changes;
    std::vector<model_event> events;
    model_run(holds, first_entry + entry_ms, changes, events);
    EXPECT_EQ(window_counts(events), GetParam().counts);
}

INSTANTIATE_TEST_SUITE_P(edges, model_window_edge, testing::ValuesIn(edge_cases()),
                         [](const testing::TestParamInfo<edge_case>& info) { return info.param.name; });

struct poll_case {
    std::string name;
    model_hold hold;
    std::int64_t lit_at;   // the poll that sees it
    std::int64_t dark_at;  // the release wait that sees it up
};

std::ostream& operator<<(std::ostream& out, const poll_case& p) { return out << p.name; }

class model_poll_edge : public testing::TestWithParam<poll_case> {};

TEST_P(model_poll_edge, lights_the_lamp_at_the_right_poll) {
    const poll_case& p = GetParam();
    const auto changes = model_predict({p.hold}, p.dark_at + 500);
    const std::vector<model_change> expected = {
        {0, false, false}, {p.lit_at, true, false}, {p.dark_at, false, false}};
    EXPECT_EQ(changes, expected);
}

INSTANTIATE_TEST_SUITE_P(
    edges, model_poll_edge,
    testing::Values(poll_case{"released_at_the_poll_is_remembered", {999, 1000}, 1000, 1000},
                    poll_case{"pressed_at_the_poll", {1000, 1001}, 1000, 1001},
                    poll_case{"pressed_1ms_after_the_poll_waits_a_second", {1001, 1002}, 2000, 2000},
                    poll_case{"held_long_keeps_the_lamp_lit", {500, 90000}, 1000, 90000}),
    [](const testing::TestParamInfo<poll_case>& info) { return info.param.name; });

// --- the five minutes without a poll, and a penalty after a penalty ---------------

TEST(model_penalty, nothing_is_polled_and_a_second_wrong_code_is_penalised_again) {
    constexpr std::int64_t u = unlock_end;
    constexpr std::int64_t second_entry = u + 302000;  // a tap after the penalty, seen at the first poll after it
    const auto holds = holds_builder{}.registered_703().unlock_attempt(1, 1, 1).tap(u + 200000)
                           .tap(u + 301500).code(second_entry, 2, 2, 2).holds;
    std::vector<model_change> changes;
    std::vector<model_event> events;
    model_run(holds, second_entry + entry_ms + 2000, changes, events);
    for (const auto& e : events) {
        if (e.kind == k::loop_poll) {
            EXPECT_FALSE(e.at_ms > u && e.at_ms < u + 302000) << e.at_ms;
        }
    }
    const auto penalty = std::find_if(events.rbegin(), events.rend(),
                                      [](const model_event& e) { return e.kind == k::penalty_started; });
    ASSERT_NE(penalty, events.rend());
    EXPECT_EQ(penalty->at_ms, second_entry + entry_ms + 1000);
    EXPECT_EQ(penalty->value, 2);
}

// The phases of a registration's first digit, each from its start to its
// deadline, as a checker places edges around them.
TEST(model_trace, gives_each_phase_from_its_start_to_its_deadline) {
    const std::vector<model_hold> tap = {{500, 600}};
    std::vector<model_span> spans;
    model_trace(tap, {}, first_entry + window_close[0] + 1000, spans);
    struct expected {
        model_phase phase;
        std::int64_t from_ms;
        std::int64_t deadline_ms;
        int blink;
    };
    const expected want[] = {
        {model_phase::pass_pause, 0, 1000, -1},
        {model_phase::lit_until_release, 1000, -1, -1},
        {model_phase::entry_pause, 1000, 2000, -1},
        {model_phase::blink_lit, 2000, 2200, model_blink_prompt},
        {model_phase::blink_dark, 2200, 3000, model_blink_prompt},
        {model_phase::window_pause, 3000, first_entry + window_open[0], -1},
        {model_phase::window, first_entry + window_open[0], first_entry + window_close[0], -1},
        {model_phase::digit_pause, first_entry + window_close[0], first_entry + window_close[0] + 1000, -1},
    };
    ASSERT_GE(spans.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(spans[i].phase, want[i].phase) << i;
        EXPECT_EQ(spans[i].from_ms, want[i].from_ms) << i;
        EXPECT_EQ(spans[i].deadline_ms, want[i].deadline_ms) << i;
        EXPECT_EQ(spans[i].blink, want[i].blink) << i;
        if (i >= 2) {
            EXPECT_EQ(spans[i].entry, model_entry_first) << i;
        }
        EXPECT_FALSE(spans[i].locked) << i;
    }
}

// Nothing counts in the penalty: what the poll after it sees is a press made
// after it or a button still down, never a press the penalty hid. An edge at
// the penalty's last instant belongs to the penalty.
struct penalty_end_case {
    std::string name;
    model_hold hold;           // from the penalty's end
    std::int64_t entry_after;  // from the penalty's end; -1 when no entry starts
};

std::ostream& operator<<(std::ostream& out, const penalty_end_case& p) { return out << p.name; }

class model_penalty_end : public testing::TestWithParam<penalty_end_case> {};

TEST_P(model_penalty_end, starts_an_entry_only_for_a_press_after_it) {
    constexpr std::int64_t ends = unlock_end + 1000 + 300000;
    const penalty_end_case& p = GetParam();
    auto holds = holds_builder{}.registered_703().unlock_attempt(3, 0, 8).holds;
    holds.push_back({ends + p.hold.from_ms, ends + p.hold.to_ms});
    std::vector<model_change> changes;
    std::vector<model_event> events;
    model_run(holds, ends + 30000, changes, events);
    std::vector<expected_event> entries;
    for (const auto& e : decisions(events, ends))
        if (e.kind == k::entry_started) entries.push_back(e);
    std::vector<expected_event> expected;
    if (p.entry_after >= 0) expected.push_back({ends + p.entry_after, k::entry_started, 0, model_entry_unlock});
    EXPECT_EQ(entries, expected);
}

INSTANTIATE_TEST_SUITE_P(
    edges, model_penalty_end,
    testing::Values(penalty_end_case{"tap_early_in_it", {-299000, -298900}, -1},
                    penalty_end_case{"released_at_its_end", {-100, 0}, -1},
                    penalty_end_case{"pressed_at_its_end_and_let_go", {0, 100}, -1},
                    penalty_end_case{"held_across_its_end_and_let_go_before_the_poll", {-100, 500}, -1},
                    penalty_end_case{"pressed_1ms_after_it", {1, 100}, 1000},
                    penalty_end_case{"held_from_it_through_the_poll", {-1000, 1500}, 1500},
                    penalty_end_case{"pressed_at_the_poll", {1000, 1200}, 1200}),
    [](const testing::TestParamInfo<penalty_end_case>& info) { return info.param.name; });

}  // namespace

// --- power cuts: what is kept, what is lost, and the button across a cut ---------

namespace {

struct cut_case {
    std::string name;
    std::vector<model_hold> holds;
    model_cuts cuts;
    std::int64_t end_ms;
    std::int64_t from_ms;                // the changes from here to the end are the ones expected
    std::vector<model_change> expected;
};

std::ostream& operator<<(std::ostream& out, const cut_case& c) { return out << c.name; }

// The unlock ends at 79997 (open, lamp lit for the acknowledgement); a wrong
// code ends there too, its error signal to 80997 and its penalty to 380997.
std::vector<cut_case> cut_cases() {
    constexpr std::int64_t u = unlock_end;
    const auto wrong = [] { return holds_builder{}.registered_703().unlock_attempt(3, 0, 8); };
    return {
        // In a window of the first registration: no code, so it comes back open.
        {"in_a_registration_window_no_code_comes_back_open", holds_builder{}.tap(500).holds, {5000}, 40000, 3000,
         {{4000, true, false}, {5000, false, false}}},
        // The confirmation half done: nothing was registered, nothing locks at 51998.
        {"in_the_confirmation_nothing_is_registered",
         holds_builder{}.tap(500).code(first_entry, 3, 0, 7).digit(confirm_entry + window_open[0], 3).holds, {40000},
         60000, 37000, {{confirm_entry + window_open[1], true, false}, {40000, false, false}}},
        {"while_closed_it_stays_closed_and_opens_with_its_code",
         holds_builder{}.registered_703().tap(53500).code(54000, 3, 0, 7).holds, {53000}, 80500, 78000,
         {{78999, false, false}, {78999, true, false}, {79999, false, false}}},
        // No relock signal to come: the countdown went with the power.
        {"open_after_an_unlock_comes_back_closed",
         holds_builder{}.registered_703().unlock_attempt(3, 0, 7).holds, {90000}, 150000, 85000,
         {{90000, false, true}}},
        // The sixth of the relock's flashes is lit from 111497.
        {"in_the_relock_signal_comes_back_closed_and_dark",
         holds_builder{}.registered_703().unlock_attempt(3, 0, 7).holds, {111500}, 120000, 111450,
         {{111497, true, true}, {111500, false, true}}},
        {"after_the_code_was_cleared_comes_back_open",
         holds_builder{}.registered_703().unlock_attempt(3, 0, 7).tap(u + 1500).holds, {110000}, 150000, 106000,
         {{u + 2000 + entry_ms, true, false}, {u + 3000 + entry_ms, false, false}}},
        // Lit in the error signal's second flash; the penalty is owed whole from
        // the start, and a tap after it is seen at the first poll.
        {"in_the_error_signal_the_penalty_is_served_whole", wrong().tap(u + 103 + 300500).holds, {u + 103}, u + 103 + 301500,
         u + 60, {{u + 100, true, true}, {u + 103, false, true}, {u + 103 + 301000, true, true},
                  {u + 103 + 301000, false, true}}},
        // The taps before the cut and in the penalty served again are forgotten;
        // the one after it is seen.
        {"in_the_penalty_it_is_served_again_whole", wrong().tap(100000).tap(300000).tap(500500).holds, {200000}, 501500,
         u + 2000, {{501000, true, true}, {501000, false, true}}},
        {"twice_in_the_penalty_it_is_served_twice", wrong().tap(650000).tap(700500).holds, {200000, 400000}, 701500, u + 2000,
         {{701000, true, true}, {701000, false, true}}},
        // Served to its end at 380997: nothing is owed, the first poll is a second after the cut.
        {"after_the_penalty_ended_nothing_is_owed", wrong().tap(381200).tap(382000).holds, {381500}, 383000,
         381000, {{382500, true, true}, {382500, false, true}}},
        {"held_lamp_goes_dark_at_the_cut_and_lights_at_the_first_poll", {{500, 5000}}, {2000}, 5900, 0,
         {{0, false, false}, {1000, true, false}, {2000, false, false}, {3000, true, false}, {5000, false, false}}},
    };
}

class model_cut : public testing::TestWithParam<cut_case> {};

TEST_P(model_cut, keeps_only_the_code_and_an_unserved_penalty) {
    const cut_case& c = GetParam();
    std::vector<model_change> changes;
    std::vector<model_event> events;
    model_run(c.holds, c.cuts, c.end_ms, changes, events);
    std::vector<model_change> seen;
    for (const auto& ch : changes)
        if (ch.at_ms >= c.from_ms) seen.push_back(ch);
    EXPECT_EQ(seen, c.expected);
    EXPECT_EQ(model_predict(c.holds, c.cuts, c.end_ms), changes);
}

INSTANTIATE_TEST_SUITE_P(cuts, model_cut, testing::ValuesIn(cut_cases()),
                         [](const testing::TestParamInfo<cut_case>& info) { return info.param.name; });

// The first poll after a cut at 700 is at 1700. When it sees a press, the
// entry starts there and the prompt lights at 2700.
struct press_across_cut {
    std::string name;
    model_hold hold;
    std::int64_t cut;
    bool seen;
};

std::ostream& operator<<(std::ostream& out, const press_across_cut& p) { return out << p.name; }

class model_press_across_cut : public testing::TestWithParam<press_across_cut> {};

TEST_P(model_press_across_cut, is_seen_by_the_first_poll_only_when_down_at_the_cut) {
    const press_across_cut& p = GetParam();
    const auto changes = model_predict({p.hold}, {p.cut}, 2800);
    std::vector<model_change> expected = {{0, false, false}};
    if (p.seen) expected.insert(expected.end(), {{1700, true, false}, {1700, false, false}, {2700, true, false}});
    EXPECT_EQ(changes, expected);
}

INSTANTIATE_TEST_SUITE_P(
    cuts, model_press_across_cut,
    testing::Values(press_across_cut{"held_across_and_let_go_before_the_poll", {500, 1400}, 700, true},
                    press_across_cut{"pressed_at_the_cut", {700, 701}, 700, true},
                    press_across_cut{"let_go_at_the_cut", {500, 700}, 700, false},
                    press_across_cut{"made_and_let_go_before_the_cut", {100, 300}, 700, false},
                    press_across_cut{"made_after_the_cut_before_the_poll", {900, 950}, 700, true},
                    // The poll at 1000 would have seen it; the cut at that instant comes first.
                    press_across_cut{"cut_on_the_poll_itself", {300, 400}, 1000, false}),
    [](const testing::TestParamInfo<press_across_cut>& info) { return info.param.name; });

// What the promises are checked on: the cut, the start that keeps the code and
// closes the lock, and the penalty owed again.
TEST(model_cut_events, tell_the_cut_the_start_and_the_penalty_served_again) {
    const auto holds = holds_builder{}.registered_703().unlock_attempt(3, 0, 8).holds;
    std::vector<model_change> changes;
    std::vector<model_event> events;
    model_run(holds, {200000}, 501000, changes, events);
    std::vector<expected_event> after;
    for (const auto& e : events)
        if (e.at_ms >= 200000) after.push_back({e.at_ms, e.kind, e.value, e.detail});
    const std::vector<expected_event> expected = {
        {200000, k::power_cut, 0, 0},
        {200000, k::restarted, 703, 1},
        {200000, k::penalty_started, 1, 1},
        {500000, k::penalty_ended, 0, 0},
        {501000, k::loop_poll, 0, 1},
    };
    EXPECT_EQ(after, expected);
}

}  // namespace
