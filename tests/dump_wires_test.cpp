// Where each change lands in a dump, as every dump and the page's strip place
// it: nothing a person did or saw cancels out within its millisecond, and
// what is placed is where the dump shows it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/vcd_reader.h"
#include "waveform/dump_wires.h"

namespace {

std::string written;
void keep(const char* bytes, std::size_t length) { written.append(bytes, length); }

struct set {
    vcd_wire wire;
    std::int64_t at;
    bool value;
};

struct placing_case {
    const char* name;
    std::vector<set> sets;
    std::vector<std::int64_t> placed;  // where each set went, as dump_wires_* says
    std::vector<vcd_change> shown;     // what the dump shows
    friend void PrintTo(const placing_case& c, std::ostream* os) { *os << c.name; }
};

class dump_wires_placing : public ::testing::TestWithParam<placing_case> {};

TEST_P(dump_wires_placing, shows_every_press_and_flash_where_it_says) {
    written.clear();
    dump_wires d;
    const bool cuts = std::any_of(GetParam().sets.begin(), GetParam().sets.end(),
                                  [](const set& s) { return s.wire == vcd_wire::power; });
    dump_wires_begin(d, keep, "safe test", false, false, cuts);
    std::vector<std::int64_t> placed;
    for (const set& s : GetParam().sets) {
        switch (s.wire) {
            case vcd_wire::button:
                placed.push_back(dump_wires_button(d, s.at, s.value));
                break;
            case vcd_wire::lamp:
                placed.push_back(dump_wires_lamp(d, s.at, s.value));
                break;
            case vcd_wire::lock:
                placed.push_back(dump_wires_lock(d, s.at, s.value));
                break;
            case vcd_wire::power:
                dump_wires_cut(d, s.at);
                placed.push_back(d.vcd.step_ms);
                break;
        }
    }
    dump_wires_end(d, 10'000);

    vcd_dump dump;
    std::string why;
    ASSERT_TRUE(read_vcd(written, dump, why)) << why << "\n" << written;
    EXPECT_EQ(placed, GetParam().placed);
    EXPECT_EQ(dump.changes, GetParam().shown);
}

using enum vcd_wire;

INSTANTIATE_TEST_SUITE_P(
    cases, dump_wires_placing,
    ::testing::Values(
        // A page or a terminal that takes a key's down and up in one read.
        placing_case{"five_taps_each_taken_in_one_millisecond",
                     {{button, 1000, true}, {button, 1000, false}, {button, 1300, true}, {button, 1300, false},
                      {button, 1600, true}, {button, 1600, false}, {button, 1900, true}, {button, 1900, false},
                      {button, 2200, true}, {button, 2200, false}},
                     {1000, 1001, 1300, 1301, 1600, 1601, 1900, 1901, 2200, 2201},
                     {{1000, "button", true}, {1001, "button", false}, {1300, "button", true},
                      {1301, "button", false}, {1600, "button", true}, {1601, "button", false},
                      {1900, "button", true}, {1901, "button", false}, {2200, "button", true},
                      {2201, "button", false}}},
        placing_case{"presses_taken_all_at_once_each_show",
                     {{button, 5, true}, {button, 5, false}, {button, 5, true}, {button, 5, false}},
                     {5, 6, 7, 8},
                     {{5, "button", true}, {6, "button", false}, {7, "button", true}, {8, "button", false}}},
        placing_case{"an_edge_behind_a_moved_one_follows_it",
                     {{button, 5, true}, {button, 5, false}, {button, 6, true}, {button, 9, false}},
                     {5, 6, 7, 9},
                     {{5, "button", true}, {6, "button", false}, {7, "button", true}, {9, "button", false}}},
        // The first look after the penalty, answering a press made in it;
        // the lock drawn with the dark lamp goes in the lamp's new step.
        placing_case{"a_flash_within_one_millisecond_shows_one_millisecond_wide",
                     {{lamp, 2000, true}, {lock, 2000, false}, {lamp, 2000, false}, {lock, 2000, true}},
                     {2000, 2000, 2001, 2001},
                     {{2000, "lamp", true}, {2001, "lamp", false}, {2001, "lock", true}}},
        // The lamp runs at most a millisecond behind.
        placing_case{"a_third_lamp_change_in_that_millisecond_joins_the_second",
                     {{lamp, 30, true}, {lamp, 30, false}, {lamp, 30, true}},
                     {30, 31, 31},
                     {{30, "lamp", true}}},
        // Every status line redraws the lamp; only a change counts.
        placing_case{"a_lamp_redrawn_as_it_was_is_no_change",
                     {{lamp, 40, true}, {lamp, 41, true}, {lamp, 41, false}},
                     {40, 41, 41},
                     {{40, "lamp", true}, {41, "lamp", false}}},
        placing_case{"the_start_screens_lock_leaves_no_trace",
                     {{lock, 0, true}, {lamp, 0, false}, {lock, 0, false}, {lamp, 0, false}},
                     {0, 0, 0, 0},
                     {}},
        // A power cut (the value is not used): low in its millisecond, where
        // the safe starts again, and back in the next, once the run is there.
        placing_case{"a_cut_is_low_in_its_millisecond_and_back_in_the_next",
                     {{lamp, 100, true}, {power, 500, false}, {lamp, 500, false}, {lock, 500, true}, {button, 900, true}},
                     {100, 500, 500, 500, 900},
                     {{100, "lamp", true}, {500, "lamp", false}, {500, "lock", true}, {500, "power", false},
                      {501, "power", true}, {900, "button", true}}},
        placing_case{"cuts_in_two_milliseconds_running_keep_it_low_through_both",
                     {{power, 7, false}, {power, 8, false}},
                     {7, 8},
                     {{7, "power", false}, {9, "power", true}}},
        // The run's end comes after the power's return.
        placing_case{"a_cut_at_the_end",
                     {{power, 10'000, false}},
                     {10'000},
                     {{10'000, "power", false}, {10'001, "power", true}}}),
    [](const auto& info) { return std::string(info.param.name); });

// After a gap, recording resumes with every wire given again; an edge of the
// button in that millisecond would overwrite the value given there.
TEST(dump_wires, an_edge_in_the_millisecond_recording_resumes_goes_after_it) {
    written.clear();
    dump_wires d;
    dump_wires_begin(d, keep, "safe test", false, false);
    dump_wires_button(d, 10, true);
    vcd_gap(d.vcd, 20, "lost");
    dump_wires_resume(d, 50, true, true, false);
    EXPECT_EQ(dump_wires_button(d, 50, false), 51);
    EXPECT_EQ(dump_wires_lamp(d, 50, false), 51);
    vcd_end(d.vcd, 60);

    vcd_dump dump;
    std::string why;
    ASSERT_TRUE(read_vcd(written, dump, why)) << why << "\n" << written;
    EXPECT_EQ(changes_of(dump, "button"),
              (std::vector<vcd_change>{{10, "button", true}, {20, "button", false, true}, {50, "button", true},
                                       {51, "button", false}}));
}

}  // namespace
