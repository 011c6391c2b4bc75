// The micro:bit's button, as samples of its contacts become presses and
// releases, and its millisecond tick, as a free-running microsecond counter
// becomes milliseconds: pure code, checked here on the host.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/cortex_m/debounce.h"
#include "platform/cortex_m/ms_counter.h"

namespace {

// A run of the contacts, one character a millisecond: '#' closed, '.' open;
// and what the debouncer makes of each sample: 'P' a press, 'R' a release,
// '.' nothing.
struct debounce_case {
    const char* name;
    const char* contacts;
    const char* edges;
};

const debounce_case debounce_cases[] = {
    {"clean_press_and_release",
     "...#################......",
     "...P................R....."},
    {"the_first_edge_counts_at_once_and_chatter_after_it_is_ignored",
     "..#.#.##.###########.#.#.......",
     "..P.................R.........."},
    {"chatter_up_to_the_tenth_millisecond_is_ignored",
     "#.........#################",
     "P.........................."},
    {"a_level_changed_by_the_tenth_millisecond_counts_then",
     "#########..........",
     "P.........R........"},
    {"a_press_shorter_than_the_quiet_time_is_seen_released_after_it",
     "..##...............",
     "..P.........R......"},
    {"held_at_start_up_is_a_press",
     "######",
     "P....."},
    {"two_presses_count_two",
     "###############...............###############",
     "P..............R..............P.............."},
};

class debounce_test : public testing::TestWithParam<debounce_case> {};

TEST_P(debounce_test, turns_samples_into_edges) {
    const debounce_case& c = GetParam();
    debouncer button{};
    std::string edges;
    for (const char* s = c.contacts; *s != '\0'; ++s) {
        switch (debounce_sample(button, *s == '#')) {
            case debounced::press:
                edges += 'P';
                break;
            case debounced::release:
                edges += 'R';
                break;
            case debounced::none:
                edges += '.';
                break;
        }
    }
    EXPECT_EQ(edges, c.edges) << "contacts " << c.contacts;
}

INSTANTIATE_TEST_SUITE_P(cases, debounce_test, testing::ValuesIn(debounce_cases),
                         [](const testing::TestParamInfo<debounce_case>& info) {
                             return std::string(info.param.name);
                         });

struct tick_case {
    const char* name;
    std::uint32_t boundary_us;  // where the last millisecond counted ended
    std::uint32_t now_us;       // the counter when the interrupt reads it
    std::uint32_t counted;      // milliseconds it counts
    std::uint32_t next_us;      // the compare it then sets
};

const tick_case tick_cases[] = {
    {"on_time", 5'000, 6'000, 1, 7'000},
    {"a_little_late_keeps_the_boundary", 5'000, 6'062, 1, 7'000},
    {"three_late_counts_three_and_loses_none", 5'000, 8'557, 3, 9'000},
    {"before_the_boundary_counts_nothing", 5'000, 5'999, 0, 6'000},
    {"across_the_counters_wrap", 4'294'967'000, 704, 1, 1'704},
    {"the_compare_wraps_with_the_counter", 4'294'966'000, 4'294'967'100, 1, 704},
};

class tick_test : public testing::TestWithParam<tick_case> {};

TEST_P(tick_test, counts_whole_milliseconds_and_sets_the_next_compare_ahead) {
    const tick_case& c = GetParam();
    ms_counter counter{c.boundary_us};
    EXPECT_EQ(ms_counter_take(counter, c.now_us), c.counted);
    EXPECT_EQ(ms_counter_next_us(counter), c.next_us);
}

INSTANTIATE_TEST_SUITE_P(cases, tick_test, testing::ValuesIn(tick_cases),
                         [](const testing::TestParamInfo<tick_case>& info) {
                             return std::string(info.param.name);
                         });

// However late each interrupt comes, the milliseconds counted add up to the
// counter's whole milliseconds: an hour and more, past the counter's wrap at
// about 71.6 minutes.
TEST(tick, late_interrupts_lose_no_millisecond_over_the_counters_wrap) {
    ms_counter counter{};
    std::uint64_t counted = 0;
    std::uint64_t now_us = 0;
    for (int i = 0; now_us < 5'000'000'000ull; ++i) {
        now_us += 1'000 + static_cast<std::uint64_t>(i % 7) * 613;  // late by up to 3.7 ms
        counted += ms_counter_take(counter, static_cast<std::uint32_t>(now_us));
    }
    EXPECT_EQ(counted, now_us / 1'000);
}

}  // namespace
