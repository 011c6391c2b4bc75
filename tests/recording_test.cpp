// The recorder of a run, fed by hand and written into memory: what a way out
// leaves in the dump.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "waveform/recording.h"
#include "tests/vcd_reader.h"

namespace {

std::string written;

void into_memory(const char* bytes, std::size_t length) { written.append(bytes, length); }

constexpr std::int64_t start_us = 5'000'000;

vcd_dump read_back() {
    vcd_dump dump;
    std::string why;
    EXPECT_TRUE(read_vcd(written, dump, why)) << why << "\n" << written;
    return dump;
}

// Where a wire stands at the end of a millisecond: 1, 0, or x.
char value_at(const vcd_dump& dump, const std::string& wire, std::int64_t at_ms) {
    char value = dump.initial.at(wire) ? '1' : '0';
    for (const vcd_change& c : changes_of(dump, wire))
        if (c.at_ms <= at_ms) value = c.unknown ? 'x' : c.value ? '1' : '0';
    return value;
}

// A run with a tap every 200 ms from 1 s on, the lamp lit with each press and
// dark with each release, as a writer thread that has stalled sees it: no
// drain at all.
void tap(int i) {
    const std::int64_t at = start_us + 1'000'000 + std::int64_t{i} * 200'000;
    recording_button(true, at, no_release_due_us);
    recording_panel(true, false, at + 1'000);
    recording_button(false, at + 50'000, no_release_due_us);
    recording_panel(false, false, at + 51'000);
}

// The recorder is made for one run per process; each test here starts it
// afresh, as ctest's one process a test would, so that the tests also pass
// run together in one process.
class recording : public ::testing::Test {
  protected:
    void SetUp() override {
        recording_reset();
        written.clear();
    }
};

TEST_F(recording, keeps_a_press_and_its_release_taken_in_one_millisecond_apart) {
    recording_start(into_memory, "test");
    recording_panel(false, false, start_us);
    // A console that reports a typed key as a down and an up at once.
    recording_button(true, start_us + 1'000'200, no_release_due_us);
    recording_button(false, start_us + 1'000'200, no_release_due_us);
    recording_panel(true, false, start_us + 1'000'900);
    recording_finish(start_us + 3'000'000);
    recording_finish(start_us + 4'000'000);  // a second way out changes nothing

    vcd_dump dump;
    std::string why;
    ASSERT_TRUE(read_vcd(written, dump, why)) << why << "\n" << written;
    EXPECT_EQ(changes_of(dump, "button"),
              (std::vector<vcd_change>{{1000, "button", true}, {1001, "button", false}}));
    EXPECT_EQ(changes_of(dump, "lamp"), (std::vector<vcd_change>{{1001, "lamp", true}}));
    EXPECT_EQ(dump.last_time_ms, 3000);
}

// The poll that sees a press just as it is let go lights the lamp and puts it
// out again within a millisecond: the terminal showed it, so the dump shows
// it one millisecond wide. The lock, drawn with it, stays in its own step.
TEST_F(recording, keeps_a_lamp_lit_and_put_out_in_one_millisecond_apart) {
    recording_start(into_memory, "test");
    recording_panel(false, true, start_us);
    recording_panel(false, false, start_us + 100);  // the start screen shows it open at once
    recording_panel(true, false, start_us + 2'000'100);
    recording_panel(false, false, start_us + 2'000'600);
    recording_panel(false, true, start_us + 2'000'700);
    recording_finish(start_us + 3'000'000);

    const vcd_dump dump = read_back();
    EXPECT_EQ(changes_of(dump, "lamp"),
              (std::vector<vcd_change>{{2000, "lamp", true}, {2001, "lamp", false}}));
    EXPECT_EQ(changes_of(dump, "lock"), (std::vector<vcd_change>{{2001, "lock", true}}));
}

// A ring that fills drops changes; the dump says where, and no wire carries
// on at a value it may no longer have. 2,100 taps make 8,400 changes, twice
// the ring: the ring keeps the first 4,096 (1,024 taps) and the rest is lost.
TEST_F(recording, marks_where_a_full_ring_lost_changes_and_leaves_every_wire_unknown_from_there) {
    recording_start(into_memory, "test");
    recording_panel(false, false, start_us);
    for (int i = 0; i < 2100; ++i) tap(i);
    const recording_outcome outcome = recording_finish(start_us + 500'000'000);
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.gaps, 1u);

    const vcd_dump dump = read_back();
    // The start screen's line and 1,023 whole taps are kept; of the 1,024th
    // the press, the lit lamp and the release, and the first change lost is
    // its dark lamp.
    const std::int64_t lost_ms = 1'000 + 1'023 * 200 + 51;
    ASSERT_EQ(dump.comments.size(), 1u) << written;
    EXPECT_EQ(dump.comments[0], (vcd_comment{lost_ms, recording_gap_words}));
    EXPECT_EQ(value_at(dump, "button", lost_ms - 1), '0');
    EXPECT_EQ(value_at(dump, "lamp", lost_ms - 1), '1');
    for (const char* wire : {"button", "lamp", "lock"}) {
        EXPECT_EQ(value_at(dump, wire, lost_ms), 'x') << wire;
        EXPECT_EQ(value_at(dump, wire, dump.last_time_ms), 'x') << wire;
    }
    std::size_t presses = 0;
    for (const vcd_change& c : changes_of(dump, "button")) presses += c.value && !c.unknown ? 1 : 0;
    EXPECT_EQ(presses, 1'024u);
    EXPECT_EQ(dump.last_time_ms, 500'000);
}

// The scenario saved with the dump (--save-scenario) takes the button's
// edges where the dump puts them and ends where the run ends; without a
// dump too. A gap ends it there, since the presses after it are not whole.
struct saved_case {
    const char* name;
    bool with_dump;
    int taps;  // more than 1,024 fill the ring
    std::string lines;  // after the head
};

void PrintTo(const saved_case& c, std::ostream* os) { *os << c.name; }

class saved_scenario : public recording, public ::testing::WithParamInterface<saved_case> {};

std::string saved;
void into_scenario(const char* bytes, std::size_t length) { saved.append(bytes, length); }

TEST_P(saved_scenario, holds_the_presses_as_the_dump_shows_them) {
    saved.clear();
    if (GetParam().with_dump) recording_start(into_memory, "test");
    recording_save_scenario(into_scenario, "test");
    recording_panel(false, false, start_us);
    // A key typed as a down and an up at once, then taps.
    recording_button(true, start_us + 500'200, no_release_due_us);
    recording_button(false, start_us + 500'200, no_release_due_us);
    for (int i = 0; i < GetParam().taps; ++i) tap(i);
    recording_finish(start_us + 500'000'000);

    const std::string head = "# A run of test, saved as a scenario: its presses and releases. Play it with --play.\n";
    ASSERT_EQ(saved.substr(0, head.size()), head);
    const std::string lines = saved.substr(head.size());
    if (GetParam().taps > 1024) {
        // The ring keeps the typed key, 1,023 whole taps and the press of the
        // 1,024th: the gap comes at its lit lamp, with the scenario's end.
        EXPECT_TRUE(lines.ends_with(GetParam().lines)) << lines.substr(lines.size() - 200);
    } else {
        EXPECT_EQ(lines, GetParam().lines);
    }
    EXPECT_EQ(written.empty(), !GetParam().with_dump);
}

INSTANTIATE_TEST_SUITE_P(
    cases, saved_scenario,
    ::testing::Values(
        saved_case{"with_the_dump", true, 2,
                   "0.500 press\n0.501 release\n1.000 press\n1.050 release\n1.200 press\n1.250 release\n"
                   "500.000 end\n"},
        saved_case{"alone", false, 1, "0.500 press\n0.501 release\n1.000 press\n1.050 release\n500.000 end\n"},
        saved_case{"ended_by_a_gap", true, 2100,
                   "205.450 release\n205.600 press\n"
                   "# The presses end here: changes lost here: the file took too long to write\n205.601 end\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Once the writer catches up, the next change finds room and recording
// resumes: every wire is written at that moment as it then stands, whatever
// the lost changes did to it.
TEST_F(recording, gives_every_wire_again_where_recording_resumes) {
    recording_start(into_memory, "test");
    recording_panel(false, false, start_us);
    for (int i = 0; i < 1100; ++i) tap(i);
    // Lost: a press held by bytes whose silence runs out at once, and the
    // lock closing.
    const std::int64_t lost_at = start_us + 300'000'000;
    recording_button(true, lost_at, lost_at + 110'000);
    recording_panel(false, true, lost_at + 200'000);
    recording_write_pending();
    const std::int64_t resumed_at = start_us + 301'000'000;
    recording_panel(true, true, resumed_at);
    recording_panel(false, true, resumed_at + 500'000);
    const recording_outcome outcome = recording_finish(start_us + 302'000'000);
    EXPECT_EQ(outcome.gaps, 1u);

    const vcd_dump dump = read_back();
    ASSERT_EQ(dump.comments.size(), 1u) << written;
    EXPECT_EQ(dump.comments[0].at_ms, 1'000 + 1'023 * 200 + 51);
    const std::vector<vcd_change> at_resumption = {
        {301'000, "button", false}, {301'000, "lamp", true}, {301'000, "lock", true}};
    std::vector<vcd_change> written_then;
    for (const vcd_change& c : dump.changes)
        if (c.at_ms == 301'000) written_then.push_back(c);
    EXPECT_EQ(written_then, at_resumption);
    const std::vector<vcd_change> lamp = changes_of(dump, "lamp");
    ASSERT_FALSE(lamp.empty()) << written;
    EXPECT_EQ(lamp.back(), (vcd_change{301'500, "lamp", false}));
    EXPECT_EQ(value_at(dump, "button", 300'999), 'x');
}

// A run that never fills the ring has no gap to report.
TEST_F(recording, reports_no_gap_when_the_ring_never_filled) {
    recording_start(into_memory, "test");
    recording_panel(false, false, start_us);
    for (int i = 0; i < 100; ++i) {
        tap(i);
        if (i % 10 == 9) recording_write_pending();
    }
    const recording_outcome outcome = recording_finish(start_us + 30'000'000);
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.gaps, 0u);
    const vcd_dump dump = read_back();
    EXPECT_TRUE(dump.comments.empty());
    EXPECT_EQ(changes_of(dump, "button").size(), 200u);
}

}  // namespace

namespace {

// The safe's thread hands changes over while a writer on another thread
// takes them, as in a run; the finish then takes over from the writer. Every
// press is in the dump, or the dump marks where presses were lost.
TEST_F(recording, hands_changes_to_a_writer_on_another_thread) {
    recording_start(into_memory, "test");
    recording_panel(false, false, start_us);
    std::atomic<bool> running{true};
    std::thread writer([&] {
        while (running.load()) recording_write_pending();
    });
    constexpr int taps = 20'000;
    for (int i = 0; i < taps; ++i) tap(i);
    const recording_outcome outcome = recording_finish(start_us + 5'000'000'000);
    running.store(false);
    writer.join();
    EXPECT_TRUE(outcome.ended);

    const vcd_dump dump = read_back();
    EXPECT_EQ(dump.comments.size(), outcome.gaps);
    std::size_t presses = 0;
    for (const vcd_change& c : changes_of(dump, "button")) presses += c.value && !c.unknown ? 1 : 0;
    if (outcome.gaps == 0) {
        EXPECT_EQ(presses, static_cast<std::size_t>(taps));
    } else {
        EXPECT_LT(presses, static_cast<std::size_t>(taps));
    }
}

}  // namespace
