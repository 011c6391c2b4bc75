// The button's edges for the dump, recovered from the key state after every
// change of it: exact with key events, and with the moment silence will let
// go of a key held by its bytes.

#include <gtest/gtest.h>

#include <vector>

#include "platform/button/key_state.h"
#include "waveform/key_trace.h"

namespace {

// One call of the note callback: the key's direction, the step time it was noted at, and the
// release deadline by silence that it carried, or no_release_due_us when none was due.
struct edge {
    bool down;
    std::int64_t at_us;
    std::int64_t release_due_us;
    // The defaulted equality lets EXPECT_EQ compare whole vectors of edges, and PrintTo makes a
    // mismatch print as "down at 1000 due …".
    bool operator==(const edge&) const = default;
    friend void PrintTo(const edge& e, std::ostream* os) {
        *os << (e.down ? "down" : "up") << " at " << e.at_us << " due " << e.release_due_us;
    }
};

// A global, because keep is handed to key_trace_note as a plain function and cannot capture; each
// test clears it first.
std::vector<edge> edges;
void keep(bool down, std::int64_t at_us, std::int64_t release_due_us) {
    edges.push_back({down, at_us, release_due_us});
}

// An event at a time, or a query (what the poll does) when query is set.
struct step {
    std::uint64_t at_us;
    // Ignored when query is set, so query steps carry none.
    key_input event;
    bool query = false;
};

struct trace_case {
    const char* name;
    // Handed to key_state_reset: the exact cases feed press, repeat and release events, and the
    // others feed bytes.
    bool exact;
    std::vector<step> steps;
    std::vector<edge> expected;
    friend void PrintTo(const trace_case& c, std::ostream* os) { *os << c.name; }
};

class key_traced : public ::testing::TestWithParam<trace_case> {};

// The first case shows the rule: press at 1000, repeat at 1500, release at 2000 give two edges, so
// the repeat adds nothing.
TEST_P(key_traced, gives_each_edge_once_in_order) {
    edges.clear();
    key_state key;
    key_state_reset(key, GetParam().exact);
    // Value-initialised, so the trace starts with nothing noted.
    key_trace trace{};
    for (const step& s : GetParam().steps) {
        if (s.query) {
            key_state_query(key, s.at_us);
        } else {
            key_state_apply(key, s.event, s.at_us);
        }
        // Noted after every step, including queries and repeats that change nothing, so duplicates
        // are left to the trace to drop.
        key_trace_note(trace, key.down, key_state_release_due_us(key), s.at_us, keep);
    }
    EXPECT_EQ(edges, GetParam().expected);
}

// A byte repeat moves the release to one microsecond past the gap: the repeat at 334'000 is
// expected due at 334'000 + gap.
constexpr std::int64_t gap = static_cast<std::int64_t>(repeat_gap_us) + 1;
// Measured from the press and not from the query: a press at 1000 that is queried at 2000 is due
// at 1000 + latest.
constexpr std::int64_t latest = static_cast<std::int64_t>(first_repeat_latest_us(0)) + 1;
// The late-poll case expects a due time of 900'000 + shown when the press is seen at 900'000, and
// a release by the query at 1'150'000.
constexpr std::int64_t shown = static_cast<std::int64_t>(shown_press_us);
// Also the only input of the focus_in case, which expects no edge at all.
constexpr key_input none = key_input::other;

// Each case is named after its name field, so a failure names the scenario.
INSTANTIATE_TEST_SUITE_P(
    cases, key_traced,
    ::testing::Values(
        trace_case{"key_events_press_and_release",
                   true,
                   {{1000, key_input::press}, {1500, key_input::repeat}, {2000, key_input::release}},
                   {{true, 1000, no_release_due_us}, {false, 2000, no_release_due_us}}},
        trace_case{"a_query_in_between_changes_nothing",
                   true,
                   {{1000, key_input::press}, {1200, none, true}, {2000, key_input::release}},
                   {{true, 1000, no_release_due_us}, {false, 2000, no_release_due_us}}},
        // A press inferred from a byte is let go by silence only once the
        // safe has seen it: until then no release is due.
        trace_case{"a_byte_held_key_carries_its_release_by_silence_once_seen",
                   false,
                   {{1000, key_input::byte}, {2000, none, true}},
                   {{true, 1000, no_release_due_us}, {true, 2000, 1000 + latest}}},
        trace_case{"each_repeat_moves_the_release_on",
                   false,
                   {{1000, key_input::byte},
                    {2000, none, true},
                    {301'000, key_input::byte},
                    {334'000, key_input::byte}},
                   {{true, 1000, no_release_due_us},
                    {true, 2000, 1000 + latest},
                    {true, 301'000, 301'000 + gap},
                    {true, 334'000, 334'000 + gap}}},
        trace_case{"a_late_poll_holds_the_press_it_sees_for_a_while",
                   false,
                   {{1000, key_input::byte}, {900'000, none, true}, {1'150'000, none, true}},
                   {{true, 1000, no_release_due_us},
                    {true, 900'000, 900'000 + shown},
                    {false, 1'150'000, no_release_due_us}}},
        trace_case{"a_byte_after_silence_is_a_new_press",
                   false,
                   {{1000, key_input::byte}, {2000, none, true}, {800'000, key_input::byte}},
                   {{true, 1000, no_release_due_us},
                    {true, 2000, 1000 + latest},
                    {true, 800'000, no_release_due_us}}},
        trace_case{"focus_out_lets_go_at_once",
                   false,
                   {{1000, key_input::byte}, {50'000, key_input::focus_lost}},
                   {{true, 1000, no_release_due_us}, {false, 50'000, no_release_due_us}}},
        trace_case{"focus_in_is_not_the_button",
                   true,
                   {{1000, key_input::other}},
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
