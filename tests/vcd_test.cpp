// The dump's writer as pure code: what a viewer needs at the top, and what
// one step of a millisecond keeps.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "waveform/vcd.h"
#include "tests/vcd_reader.h"

namespace {

// Collects everything the writer emits; each test clears it before writing.
std::string written;
void keep(const char* bytes, std::size_t length) { written.append(bytes, length); }

// A call to vcd_set: at is the millisecond, and value is the level the wire is set to.
struct set {
    std::int64_t at;
    vcd_wire wire;
    bool value;
};

struct step_case {
    const char* name;
    std::vector<set> sets;
    std::int64_t end;
    std::vector<vcd_change> expected;
    friend void PrintTo(const step_case& c, std::ostream* os) { *os << c.name; }
};

class vcd_steps : public ::testing::TestWithParam<step_case> {};

TEST_P(vcd_steps, keep_where_each_wire_ends_up_in_its_millisecond) {
    written.clear();
    vcd_writer w;
    vcd_begin(w, keep, "safe test", false, false, true);
    for (const set& s : GetParam().sets) vcd_set(w, s.at, s.wire, s.value);
    vcd_end(w, GetParam().end);

    vcd_dump dump;
    std::string why;
    // On failure, prints the reader's reason followed by the whole dump text.
    ASSERT_TRUE(read_vcd(written, dump, why)) << why << "\n" << written;
    EXPECT_EQ(dump.timescale, "1 ms");
    // The reader requires a value for every wire at time 0, and these are the ones vcd_begin
    // writes.
    EXPECT_EQ(dump.initial, (std::map<std::string, bool>{{"button", false}, {"lamp", false}, {"lock", true}}));
    EXPECT_EQ(dump.changes, GetParam().expected);
    // last_time_ms equal to end shows that vcd_end writes a final timestamp, even when nothing
    // changed.
    EXPECT_EQ(dump.last_time_ms, GetParam().end);
}

using enum vcd_wire;

// Sets within one millisecond collapse to where the wire ends up. Lit then dark at 5 leaves no
// change, and lock back to true at 0 matches its initial value. A time behind, 8 after 10, joins
// step 10. Lock set before lamp still reads back lamp first.
INSTANTIATE_TEST_SUITE_P(
    cases, vcd_steps,
    ::testing::Values(
        step_case{"nothing", {}, 1000, {}},
        step_case{"one_change_each", {{5, button, true}, {7, lamp, true}, {9, button, false}}, 20,
                  {{5, "button", true}, {7, "lamp", true}, {9, "button", false}}},
        step_case{"lit_and_dark_in_one_millisecond_leaves_nothing",
                  {{5, lamp, true}, {5, lamp, false}, {6, lock, false}}, 6, {{6, "lock", false}}},
        step_case{"the_start_screens_flicker_at_time_zero",
                  {{0, lock, true}, {0, lock, false}, {0, lock, true}}, 3, {}},
        step_case{"two_wires_in_one_step", {{4, lock, false}, {4, lamp, true}}, 4,
                  {{4, "lamp", true}, {4, "lock", false}}},
        step_case{"a_time_behind_joins_the_step_being_gathered",
                  {{10, lamp, true}, {8, button, true}}, 12, {{10, "button", true}, {10, "lamp", true}}},
        step_case{"the_last_step_is_written_at_the_end", {{30, lamp, true}}, 30, {{30, "lamp", true}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
