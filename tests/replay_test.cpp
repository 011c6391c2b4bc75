// --play of a dump: every scenario under tests/scenarios, played into a dump,
// replays that dump with the same timeline and exit 0; the same dump with one
// lamp edge moved by 100 ms departs there, with exit 3; a dump that cannot be
// replayed whole is refused with exit 2. And the dump reader on its own, on
// the forms that other writers give.

#include <gtest/gtest.h>

#include <cstdlib>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "program/scenario_script.h"
#include "tests/program_run.h"
#include "tests/vcd_reader.h"
#include "waveform/dump_reader.h"
#include "waveform/vcd.h"

namespace {

constexpr std::int64_t moved_by_ms = 100;
// An edge moved by moved_by_ms is chosen with no other lamp edge this near,
// so that the departure is that edge's alone.
constexpr std::int64_t alone_within_ms = 150;

// The scenario files, whatever they are: a new one is played too.
std::vector<std::string> scenario_files() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(SCENARIO_DIR))
        if (entry.path().extension() == ".scenario") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

std::string written;
void write_to_string(const char* bytes, std::size_t length) { written.append(bytes, length); }

// A dump's text again from what it reads as, with one lamp edge moved and,
// if asked, a gap from gap_at on.
std::string dump_text(const vcd_dump& dump, std::size_t moved = SIZE_MAX, std::int64_t by = 0,
                      std::int64_t gap_at = -1) {
    std::vector<vcd_change> changes = dump.changes;
    if (moved != SIZE_MAX) changes[moved].at_ms += by;
    std::stable_sort(changes.begin(), changes.end(),
                     [](const vcd_change& a, const vcd_change& b) { return a.at_ms < b.at_ms; });
    written.clear();
    vcd_writer w{};
    // A dump with the power is one played in virtual time, and stays one.
    vcd_begin(w, write_to_string, "safe test", dump.initial.at("button"), dump.initial.at("lamp"),
              dump.initial.at("lock"), dump.initial.count("power") != 0);
    const std::map<std::string, vcd_wire> wires = {
        {"button", vcd_wire::button}, {"lamp", vcd_wire::lamp}, {"lock", vcd_wire::lock}, {"power", vcd_wire::power}};
    for (const vcd_change& c : changes) {
        if (gap_at >= 0 && c.at_ms >= gap_at) {
            vcd_gap(w, gap_at, "changes lost here: the file took too long to write");
            gap_at = -1;
        }
        vcd_set(w, c.at_ms, wires.at(c.wire), c.value);
    }
    vcd_end(w, dump.last_time_ms);
    return written;
}

// The first lamp change with no other change of any wire within
// alone_within_ms, past the start and past after_ms: a press near it would
// move with it, since the replay times each press from the edge before it.
// It follows the lamp or lock edge before it by no more than
// anchored_within_ms, so that the lateness a real run's pauses are allowed
// over that delay stays under the move.
constexpr std::int64_t anchored_within_ms = 3000;

std::size_t lone_lamp_edge(const vcd_dump& dump, std::int64_t after_ms = 0) {
    const auto alone = [&](std::size_t i) {
        std::int64_t anchor = 0;
        for (std::size_t j = 0; j < dump.changes.size(); ++j) {
            if (j != i && std::llabs(dump.changes[j].at_ms - dump.changes[i].at_ms) <= alone_within_ms) return false;
            if (j < i && dump.changes[j].wire != "button") anchor = dump.changes[j].at_ms;
        }
        return dump.changes[i].at_ms - anchor <= anchored_within_ms;
    };
    for (std::size_t i = 0; i < dump.changes.size(); ++i) {
        const std::int64_t at = dump.changes[i].at_ms;
        if (dump.changes[i].wire == "lamp" && at > std::max(alone_within_ms, after_ms) &&
            at + alone_within_ms < dump.last_time_ms && alone(i))
            return i;
    }
    return SIZE_MAX;
}

void write_file(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

class replayed : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = make_scratch_folder();
        played_dump = folder + "/played.vcd";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // unlock.scenario played with --play into played_dump, and read back.
    void play_unlock(vcd_dump& dump) {
        ASSERT_EQ(run_program(SAFE_BINARY, {"--play", SCENARIO_DIR "/unlock.scenario", "--vcd", played_dump})
                      .exit_status,
                  0);
        std::string why;
        ASSERT_TRUE(read_vcd(file_text(played_dump), dump, why)) << why;
    }

    std::string folder;
    std::string played_dump;
};

TEST_F(replayed, every_scenarios_dump_replays_as_played_and_departs_where_an_edge_moved) {
    const std::vector<std::string> files = scenario_files();
    ASSERT_FALSE(files.empty());
    for (const std::string& scenario : files) {
        SCOPED_TRACE(scenario);
        const program_run played = run_program(SAFE_BINARY, {"--play", scenario, "--vcd", played_dump});
        if (played.exit_status != 0) continue;  // a scenario that fails its own test proves nothing here
        const std::string replayed_dump = folder + "/replayed.vcd";
        const program_run replay = run_program(SAFE_BINARY, {"--play", played_dump, "--vcd", replayed_dump});
        EXPECT_EQ(replay.exit_status, 0) << replay.err;
        EXPECT_EQ(replay.out, played.out);
        const program_run exact = run_program(SAFE_BINARY, {"--play", played_dump, "--tolerance", "0"});
        EXPECT_EQ(exact.exit_status, 0) << "a dump of --play replays exactly: " << exact.err;
        EXPECT_EQ(file_text(replayed_dump).substr(file_text(replayed_dump).find("$timescale")),
                  file_text(played_dump).substr(file_text(played_dump).find("$timescale")))
            << "the replay's own dump is the one it replayed";

        vcd_dump dump;
        std::string why;
        ASSERT_TRUE(read_vcd(file_text(played_dump), dump, why)) << why;
        const std::size_t edge = lone_lamp_edge(dump);
        ASSERT_NE(edge, SIZE_MAX) << "no lamp edge stands alone in " << scenario;
        const std::int64_t at = dump.changes[edge].at_ms;
        for (const std::int64_t by : {moved_by_ms, -moved_by_ms}) {
            SCOPED_TRACE(by);
            const std::string moved = folder + "/moved.vcd";
            write_file(moved, dump_text(dump, edge, by));
            const program_run run = run_program(SAFE_BINARY, {"--play", moved});
            EXPECT_EQ(run.exit_status, 3);
            const std::string lit = dump.changes[edge].value ? "lit" : "dark";
            const std::string was = dump.changes[edge].value ? "dark" : "lit";
            const std::string expected =
                by > 0 ? moved + ": lamp " + lit + " at " + scenario_seconds_text(at) + " s in the replay, " + was +
                             " in the dump until " + scenario_seconds_text(at + by) + " s\n"
                       : moved + ": lamp " + lit + " at " + scenario_seconds_text(at + by) + " s in the dump, " +
                             was + " in the replay until " + scenario_seconds_text(at) + " s\n";
            EXPECT_EQ(run.err, expected);
            // A tolerance wider than the move lets it pass.
            EXPECT_EQ(run_program(SAFE_BINARY, {"--play", moved, "--tolerance", "100"}).exit_status, 0);
        }
        // Played in virtual time, it replays exactly: a millisecond off
        // departs at the default tolerance.
        const std::string nudged = folder + "/nudged.vcd";
        write_file(nudged, dump_text(dump, edge, 1));
        EXPECT_EQ(run_program(SAFE_BINARY, {"--play", nudged}).exit_status, 3);
        // So does each power cut moved by a millisecond, either way, where
        // the panel shows its time: a lamp or lock edge at it or after it,
        // before the next cut (the polls after the start it begins are timed
        // from it). A cut of a dark, idle safe that nothing follows shows
        // nowhere.
        for (std::size_t i = 0; i < dump.changes.size(); ++i) {
            if (dump.changes[i].wire != "power" || dump.changes[i].value) continue;
            bool shown = false;
            for (const vcd_change& c : dump.changes) {
                if (c.at_ms < dump.changes[i].at_ms) continue;
                if (c.wire == "power" && !c.value && c.at_ms > dump.changes[i].at_ms) break;
                shown = shown || c.wire == "lamp" || c.wire == "lock";
            }
            if (!shown) continue;
            for (const std::int64_t by : {std::int64_t{1}, std::int64_t{-1}}) {
                SCOPED_TRACE("the cut at " + std::to_string(dump.changes[i].at_ms) + " ms moved by " +
                             std::to_string(by));
                vcd_dump cut_moved = dump;
                cut_moved.changes[i].at_ms += by;
                cut_moved.changes[i + 1].at_ms += by;
                write_file(nudged, dump_text(cut_moved));
                const program_run run = run_program(SAFE_BINARY, {"--play", nudged});
                EXPECT_EQ(run.exit_status, 3) << run.err;
            }
        }
    }
}

// A dump that says it was played in virtual time is held to the
// millisecond; one that does not, such as a dump written before the mark
// (three wires, no comment), is a real run's and keeps the allowance for
// late pauses.
struct exactness_case {
    const char* name;
    bool virtual_time;
    std::int64_t moved_by;
    int exit_status;
};

TEST_F(replayed, only_a_dump_played_in_virtual_time_is_held_to_the_millisecond) {
    vcd_dump dump;
    ASSERT_NO_FATAL_FAILURE(play_unlock(dump));
    const std::size_t edge = lone_lamp_edge(dump);
    ASSERT_NE(edge, SIZE_MAX);
    const exactness_case cases[] = {
        {"played_as_it_was", true, 0, 0},
        {"played_a_millisecond_late", true, 1, 3},
        {"played_a_millisecond_early", true, -1, 3},
        {"real_as_it_was", false, 0, 0},
        {"real_a_millisecond_late", false, 1, 0},
        {"real_a_millisecond_early", false, -1, 0},
    };
    for (const exactness_case& c : cases) {
        SCOPED_TRACE(c.name);
        vcd_dump written = dump;
        if (!c.virtual_time) written.initial.erase("power");
        const std::string path = folder + "/" + c.name + ".vcd";
        write_file(path, dump_text(written, edge, c.moved_by));
        EXPECT_EQ(file_text(path).find("$comment") != std::string::npos, c.virtual_time);
        const program_run run = run_program(SAFE_BINARY, {"--play", path});
        EXPECT_EQ(run.exit_status, c.exit_status) << run.err;
    }
}

struct refused_case {
    const char* name;
    const char* file;
    std::string text;
    std::string said;  // after "FILE"
};

TEST_F(replayed, a_dump_that_cannot_be_replayed_whole_is_refused_before_anything_runs) {
    vcd_dump dump;
    ASSERT_NO_FATAL_FAILURE(play_unlock(dump));
    std::string no_button = file_text(played_dump);
    no_button.replace(no_button.find(" button "), 8, " knob ");
    const std::string gap = dump_text(dump, SIZE_MAX, 0, 30'000);
    const auto gap_line = std::count(gap.begin(), gap.begin() + static_cast<long>(gap.find("\nx!")), '\n') + 2;
    const std::string gap_line_number = std::to_string(gap_line);
    const std::string whole = file_text(played_dump);

    const refused_case cases[] = {
        {"with_a_gap", "gap.vcd", gap,
         ":" + gap_line_number + ": button is unknown from 30.000 s: a gap, where changes were lost, so the run is not whole\n"},
        {"with_no_button", "no_button.vcd", no_button, ": no wire named button: nothing to press\n"},
        {"cut_before_its_definitions_end", "cut.vcd", whole.substr(0, whole.find("$enddefinitions")),
         ": no $enddefinitions: not a dump\n"},
        {"a_text_file", "notes.txt", "Remember to buy milk.\n",
         ":1: 'Remember' is not a time in seconds with up to three decimals, at most 1000000.000\n"},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.file;
        write_file(path, c.text);
        const std::string out_dump = folder + "/out.vcd";
        const program_run run = run_program(SAFE_BINARY, {"--play", path, "--vcd", out_dump});
        EXPECT_EQ(run.exit_status, 2);
        EXPECT_EQ(run.err, path + c.said);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(access(out_dump.c_str(), F_OK), 0) << "no dump begun";
    }
}

// A real run's start screen may show the lock closed for a few milliseconds
// before the safe shows it open: that is the start screen, not a departure.
TEST_F(replayed, a_start_screen_drawn_slowly_is_no_departure) {
    const std::string path = folder + "/slow_start.vcd";
    write_file(path, "$timescale 1 ms $end\n$var wire 1 ! button $end\n$var wire 1 \" lamp $end\n"
                     "$var wire 1 # lock $end\n$enddefinitions $end\n#0\n$dumpvars\n0!\n0\"\n0#\n$end\n1#\n"
                     "#4\n0#\n#3000\n");
    const program_run run = run_program(SAFE_BINARY, {"--play", path});
    EXPECT_EQ(run.exit_status, 0) << run.err;
}

// ...but a lock that closes and opens with no press, later or for longer than
// a start screen takes to draw, is one the replay never shows.
struct lock_case {
    const char* name;
    const char* closed_at;  // dump times, in ms
    const char* opened_at;
    std::string said;
};

TEST_F(replayed, a_lock_closed_with_no_press_is_no_start_screen) {
    const lock_case cases[] = {
        {"for_a_hundred_seconds", "100000", "200000", ": lock closed at 100.000 s in the dump, open in the replay\n"},
        {"from_the_start_for_a_second", "0", "1000", ": lock closed at 0.000 s in the dump, open in the replay\n"},
    };
    for (const lock_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name + ".vcd";
        write_file(path, std::string("$timescale 1 ms $end\n$var wire 1 ! button $end\n$var wire 1 \" lamp $end\n"
                                     "$var wire 1 # lock $end\n$enddefinitions $end\n#0\n$dumpvars\n0!\n0\"\n0#\n"
                                     "$end\n#") +
                             c.closed_at + "\n1#\n#" + c.opened_at + "\n0#\n#300000\n");
        const program_run run = run_program(SAFE_BINARY, {"--play", path});
        EXPECT_EQ(run.exit_status, 3);
        EXPECT_EQ(run.err, path + c.said);
    }
}

// A real run whose every pause ends a few milliseconds late: the lateness
// adds up to hundreds of milliseconds, and the replay follows it, edge by
// edge. An edge 200 ms off its place after the one before still departs.
TEST_F(replayed, follows_a_dump_whose_clock_runs_late_and_departs_where_an_edge_is_off) {
    constexpr std::int64_t late_per_mille = 5;
    constexpr std::int64_t off_by_ms = 200;
    vcd_dump dump;
    ASSERT_NO_FATAL_FAILURE(play_unlock(dump));
    // Written again as a real run's, whose pauses may end late.
    dump.initial.erase("power");
    for (vcd_change& c : dump.changes) c.at_ms += c.at_ms * late_per_mille / 1000;
    dump.last_time_ms += dump.last_time_ms * late_per_mille / 1000;
    const std::vector<vcd_change> lamp = changes_of(dump, "lamp");
    ASSERT_FALSE(lamp.empty());
    const vcd_change last_lamp = lamp.back();
    ASSERT_GT(last_lamp.at_ms * late_per_mille / (1000 + late_per_mille), 400) << "drift of hundreds of ms";

    const std::string late = folder + "/late.vcd";
    write_file(late, dump_text(dump));
    const program_run followed = run_program(SAFE_BINARY, {"--play", late});
    EXPECT_EQ(followed.exit_status, 0) << followed.err;

    // One well into the run, where the clocks have drifted apart.
    const std::size_t edge = lone_lamp_edge(dump, last_lamp.at_ms / 2);
    ASSERT_NE(edge, SIZE_MAX);
    const std::string off = folder + "/off.vcd";
    write_file(off, dump_text(dump, edge, off_by_ms));
    const program_run parted = run_program(SAFE_BINARY, {"--play", off});
    EXPECT_EQ(parted.exit_status, 3);
    // The clocks have drifted apart by then, so the delays are said too.
    const std::string at = scenario_seconds_text(dump.changes[edge].at_ms + off_by_ms) + " s; ";
    EXPECT_NE(parted.err.find(": lamp lit at "), std::string::npos) << parted.err;
    EXPECT_NE(parted.err.find(" s in the replay, dark in the dump until " + at), std::string::npos) << parted.err;
    EXPECT_NE(parted.err.find(" s after the edge before it in the dump, "), std::string::npos) << parted.err;
}

// A real run's dump, as a recorder writes it: the three wires at 0, then each
// change ('!' the button, '"' the lamp, '#' the lock) at its millisecond.
struct real_change {
    std::int64_t at_ms;
    char wire;
    bool value;
};

std::string real_dump(const std::vector<real_change>& changes, std::int64_t end_ms) {
    std::string text = "$timescale 1 ms $end\n$var wire 1 ! button $end\n$var wire 1 \" lamp $end\n"
                       "$var wire 1 # lock $end\n$enddefinitions $end\n#0\n$dumpvars\n0!\n0\"\n0#\n$end\n";
    for (const real_change& c : changes) {
        const std::string at = std::to_string(c.at_ms);
        text += "#" + at + "\n" + (c.value ? "1" : "0") + c.wire + "\n";
    }
    return text + "#" + std::to_string(end_ms) + "\n";
}

struct real_case {
    const char* name;
    std::vector<real_change> changes;
    std::int64_t end_ms;
    std::string said;  // after "FILE", or "" when it replays
};

TEST_F(replayed, a_real_runs_late_polls_replay_and_a_poll_missed_departs) {
    const real_case cases[] = {
        // A terminal that infers a release from silence takes it at the poll
        // that lights the lamp: both in one millisecond, the lamp's dark edge
        // written in the next; the run's polls 5 ms late by then.
        {"a_tap_the_poll_took_with_its_release",
         {{3895, '!', true}, {4005, '!', false}, {4005, '"', true}, {4006, '"', false}}, 5000, ""},
        // Twenty idle passes each 15 ms late: the first edge after them is
        // 300 ms after where the replay polls, and the release keeps its
        // place after it.
        {"a_poll_late_after_twenty_idle_passes",
         {{19'600, '!', true}, {20'300, '"', true}, {21'000, '!', false}, {21'000, '"', false}}, 21'500, ""},
        {"the_lamp_lit_a_poll_later",
         {{19'600, '!', true}, {21'000, '"', true}, {21'500, '!', false}, {21'500, '"', false}}, 22'000,
         ": lamp lit at 20.000 s in the replay, dark in the dump until 21.000 s\n"},
    };
    for (const real_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name + ".vcd";
        write_file(path, real_dump(c.changes, c.end_ms));
        const program_run run = run_program(SAFE_BINARY, {"--play", path});
        EXPECT_EQ(run.exit_status, c.said.empty() ? 0 : 3) << run.err;
        EXPECT_EQ(run.err, c.said.empty() ? "" : path + c.said);
    }
}

// The reader on its own: the forms of other writers read as the same edges,
// and each fault is named with its line.
struct reader_case {
    const char* name;
    std::string text;
    bool reads;
    const char* fault;                    // when it does not
    std::vector<dump_edge> button = {}, lamp = {};  // when it does
    std::int64_t end_ms = 0;
    bool virtual_time = false;
    std::vector<std::int64_t> cuts_ms = {};
};

void PrintTo(const reader_case& c, std::ostream* os) { *os << c.name; }

class dump_reader : public ::testing::TestWithParam<reader_case> {};

TEST_P(dump_reader, reads_the_edges_or_names_the_fault) {
    const reader_case& c = GetParam();
    dump_record record;
    dump_fault fault;
    EXPECT_TRUE(looks_like_dump(c.text));
    ASSERT_EQ(read_dump(c.text, record, fault), c.reads) << fault.what;
    if (!c.reads) {
        EXPECT_EQ(std::to_string(fault.line) + ": " + fault.what, c.fault);
        return;
    }
    const auto same = [](const std::vector<dump_edge>& a, const std::vector<dump_edge>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const dump_edge& x, const dump_edge& y) {
            return x.at_ms == y.at_ms && x.value == y.value;
        });
    };
    EXPECT_TRUE(same(record.button.edges, c.button));
    EXPECT_TRUE(same(record.lamp.edges, c.lamp));
    EXPECT_EQ(record.end_ms, c.end_ms);
    EXPECT_EQ(record.virtual_time, c.virtual_time);
    EXPECT_EQ(record.cuts_ms, c.cuts_ms);
}

// A dump played in virtual time, as --play and the board's player write it:
// the mark among the definitions, and the power low in each cut's millisecond.
constexpr const char* played_head =
    "$version safe $end\n$comment played in virtual time: every pause exact $end\n$timescale 1 ms $end\n"
    "$var wire 1 ! button $end\n$var wire 1 % power $end\n$enddefinitions $end\n#0\n$dumpvars\n0!\n1%\n$end\n";

std::string played(const char* changes) { return std::string(played_head) + changes; }

INSTANTIATE_TEST_SUITE_P(
    cases, dump_reader,
    ::testing::Values(
        reader_case{"microseconds_nested_scopes_and_other_wires",
                    "$date today $end\n$timescale 1us $end\n$scope module board $end\n$scope module io $end\n"
                    "$var reg 8 A bus $end\n$var wire 1 b button $end\n$var wire 1 l lamp $end\n"
                    "$upscope $end\n$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\nb0 b\n0l\nb00000101 A\n"
                    "$end\n#1500400\n1b\n#2000999\n1l\nr2.5 A\n#2600000\n0b\n0l\n#4000000\n",
                    true, "", {{1500, true}, {2600, false}}, {{2000, true}, {2600, false}}, 4000},
        reader_case{"a_value_written_again_is_no_edge",
                    "$timescale 1 ms $end\n$var wire 1 ! button $end\n$enddefinitions $end\n#0\n0!\n#5\n0!\n#7\n1!\n",
                    true, "", {{7, true}}, {}, 7},
        reader_case{"time_going_back", "$timescale 1 ms $end\n$var wire 1 ! button $end\n$enddefinitions $end\n"
                                       "#0\n0!\n#10\n#9\n",
                    false, "7: '#9' goes back in time"},
        reader_case{"a_wide_button", "$timescale 1 ms $end\n$var wire 2 ! button $end\n", false,
                    "2: button is '2' bits wide, not one"},
        reader_case{"a_lamp_named_twice",
                    "$timescale 1 ms $end\n$var wire 1 ! lamp $end\n$var wire 1 # lamp $end\n", false,
                    "3: lamp is named twice"},
        reader_case{"no_value_at_time_0",
                    "$timescale 1 ms $end\n$var wire 1 ! button $end\n$enddefinitions $end\n#3\n1!\n", false,
                    "4: button has no value at time 0"},
        reader_case{"a_unit_of_five", "$timescale 5 ms $end\n", false,
                    "1: the time unit '5ms' is not 1, 10 or 100 of s, ms, us, ns, ps or fs"},
        reader_case{"a_unit_of_a_thousand", "$timescale 1000 ms $end\n", false,
                    "1: the time unit '1000ms' is not 1, 10 or 100 of s, ms, us, ns, ps or fs"},
        reader_case{"one_signal_seen_from_two_scopes",
                    "$timescale 1 ms $end\n$scope module top $end\n$var wire 1 ! button $end\n$scope module io $end\n"
                    "$var wire 1 ! button $end\n$upscope $end\n$upscope $end\n$enddefinitions $end\n#0\n0!\n#7\n1!\n",
                    true, "", {{7, true}}, {}, 7},
        reader_case{"unknown_at_time_0_then_given",
                    "$timescale 1 ms $end\n$var wire 1 ! button $end\n$enddefinitions $end\n#0\n$dumpvars\nx!\n$end\n"
                    "0!\n#5\n1!\n",
                    true, "", {{5, true}}, {}, 5},
        reader_case{"given_then_unknown_then_given_again_at_time_0",
                    "$timescale 1 ms $end\n$var wire 1 ! button $end\n$enddefinitions $end\n#0\n1!\n0!\nx!\n0!\n"
                    "#5\n1!\n",
                    true, "", {{5, true}}, {}, 5},
        reader_case{"unknown_at_time_0",
                    "$timescale 1 ms $end\n$var wire 1 ! button $end\n$enddefinitions $end\n#0\n$dumpvars\nx!\n$end\n"
                    "#5\n1!\n",
                    false, "8: button is unknown (x) at time 0, where the replay needs its value"},
        reader_case{"unknown_at_time_0_to_the_end",
                    "$timescale 1 ms $end\n$var wire 1 ! button $end\n$enddefinitions $end\n#0\nz!\n",
                    false, "0: button is unknown (x) at time 0, where the replay needs its value"},
        reader_case{"a_byte_order_mark",
                    "\xef\xbb\xbf$timescale 1 ms $end\n$var wire 1 ! button $end\n$enddefinitions $end\n#0\n0!\n#3\n1!\n",
                    true, "", {{3, true}}, {}, 3},
        reader_case{"lines_ended_by_cr_alone", "$timescale 1 ms $end\r$var wire 1 ! button $end\r$enddefinitions $end\r"
                                               "#0\r0!\r#10\r#9\r",
                    false, "7: '#9' goes back in time"},
        reader_case{"lines_ended_by_cr_and_lf", "$timescale 1 ms $end\r\n$var wire 1 ! button $end\r\n"
                                                "$enddefinitions $end\r\n#0\r\n0!\r\n#10\r\n#9\r\n",
                    false, "7: '#9' goes back in time"},
        reader_case{"time_going_back_within_a_millisecond",
                    "$timescale 1 us $end\n$var wire 1 ! button $end\n$enddefinitions $end\n#0\n0!\n#1500\n#1400\n",
                    false, "7: '#1400' goes back in time"},
        reader_case{"a_wire_declared_among_the_changes",
                    "$timescale 1 ms $end\n$var wire 1 ! button $end\n$enddefinitions $end\n#0\n0!\n"
                    "$var wire 1 \" lamp $end\n#5\n1\"\n",
                    false, "6: '$var' after $enddefinitions"},
        reader_case{"a_unit_declared_among_the_changes",
                    "$timescale 1 ms $end\n$var wire 1 ! button $end\n$enddefinitions $end\n#0\n0!\n"
                    "$timescale 1 s $end\n#5\n",
                    false, "6: '$timescale' after $enddefinitions"},
        reader_case{"a_declaration_left_open", "$timescale 1 ms $end\n$comment never closed\n", false,
                    "2: a declaration without its $end"},
        reader_case{"no_unit", "$var wire 1 ! button $end\n$enddefinitions $end\n#0\n0!\n", false,
                    "0: no $timescale: the dump's times have no unit"},
        reader_case{"played_in_virtual_time_with_a_cut", played("#500\n1!\n#501\n0%\n#502\n1%\n#900\n"),
                    true, "", {{500, true}}, {}, 900, true, {501}},
        reader_case{"cuts_in_two_milliseconds_running", played("#7\n0%\n#9\n1%\n#10\n"), true, "",
                    {}, {}, 10, true, {7, 8}},
        reader_case{"a_millisecond_the_power_falls_in_twice_is_one_cut",
                    played("#7\n0%\n1%\n0%\n#8\n1%\n#10\n"), true, "", {}, {}, 10, true, {7}},
        reader_case{"a_cut_at_the_very_end", played("#7\n0%\n"), true, "", {}, {}, 7, true, {7}},
        reader_case{"a_power_wire_without_the_mark",
                    "$timescale 1 ms $end\n$var wire 1 ! button $end\n$var wire 1 % power $end\n"
                    "$enddefinitions $end\n#0\n0!\n1%\n#7\n0%\n#8\n1%\n",
                    true, "", {}, {}, 8, false, {7}},
        reader_case{"the_mark_among_the_changes_is_a_comment",
                    "$timescale 1 ms $end\n$var wire 1 ! button $end\n$enddefinitions $end\n#0\n0!\n"
                    "$comment played in virtual time: every pause exact $end\n#3\n",
                    true, "", {}, {}, 3},
        reader_case{"the_mark_in_other_words_is_a_comment",
                    "$comment played in virtual time $end\n$timescale 1 ms $end\n$var wire 1 ! button $end\n"
                    "$enddefinitions $end\n#0\n0!\n#3\n",
                    true, "", {}, {}, 3},
        reader_case{"the_power_off_at_time_0",
                    "$timescale 1 ms $end\n$var wire 1 ! button $end\n$var wire 1 % power $end\n"
                    "$enddefinitions $end\n#0\n0!\n0%\n#5\n1%\n",
                    false,
                    "0: the power is off at time 0, where the safe starts"},
        reader_case{"the_power_off_for_more_than_a_second", played("#5\n0%\n#1006\n1%\n"), false,
                    "0: the power is off from 0.005 s for more than a second: the safe starts again in a cut's "
                    "millisecond"},
        reader_case{"later_than_a_dump_may_last", "$timescale 1 s $end\n$var wire 1 ! button $end\n"
                                                  "$enddefinitions $end\n#0\n0!\n#1000001\n",
                    false, "6: '#1000001' is later than the most a dump may last"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every unit a simulator may write reads as milliseconds: a press at 1.5 s.
struct unit_case {
    const char* name;
    const char* unit;
    const char* pressed_at;  // in that unit
    std::int64_t expected_ms;
};

void PrintTo(const unit_case& c, std::ostream* os) { *os << c.name; }

class dump_units : public ::testing::TestWithParam<unit_case> {};

TEST_P(dump_units, read_as_milliseconds) {
    const unit_case& c = GetParam();
    const std::string text = std::string("$timescale ") + c.unit + " $end\n$var wire 1 ! button $end\n"
                             "$enddefinitions $end\n#0\n0!\n#" + c.pressed_at + "\n1!\n";
    dump_record record;
    dump_fault fault;
    ASSERT_TRUE(read_dump(text, record, fault)) << fault.what;
    ASSERT_EQ(record.button.edges.size(), 1u);
    EXPECT_EQ(record.button.edges[0].at_ms, c.expected_ms);
    EXPECT_EQ(record.end_ms, c.expected_ms);
}

INSTANTIATE_TEST_SUITE_P(
    cases, dump_units,
    ::testing::Values(unit_case{"hundred_seconds", "100 s", "15", 1'500'000},
                      unit_case{"ten_seconds", "10s", "150", 1'500'000},
                      unit_case{"ten_milliseconds", "10 ms", "150", 1500},
                      unit_case{"hundred_microseconds", "100 us", "15000", 1500},
                      unit_case{"ten_nanoseconds", "10 ns", "150000000", 1500},
                      unit_case{"a_nanosecond_short_of_the_next_millisecond", "1 ns", "1500999999", 1500},
                      unit_case{"picoseconds", "1 ps", "1500000000000", 1500},
                      unit_case{"hundred_femtoseconds", "100 fs", "15000000000000", 1500},
                      // Eleven days in femtoseconds: more digits than 64 bits hold.
                      unit_case{"femtoseconds_past_64_bits", "1 fs", "999999999000000000000", 999'999'999}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(dump_units, a_time_later_than_a_dump_may_last_in_the_finest_unit_is_refused) {
    dump_record record;
    dump_fault fault;
    EXPECT_FALSE(read_dump("$timescale 1 fs $end\n$var wire 1 ! button $end\n$enddefinitions $end\n#0\n0!\n"
                           "#1000000001000000000000\n",
                           record, fault));
    EXPECT_EQ(fault.what, "'#1000000001000000000000' is later than the most a dump may last");
}

// A byte-order mark, as an editor on Windows puts it, begins a scenario as
// well as a dump; the tolerance is for a dump alone.
TEST_F(replayed, a_byte_order_mark_starts_a_scenario_or_a_dump) {
    const std::string scenario = folder + "/marked.scenario";
    write_file(scenario, "\xef\xbb\xbf" "0.500 press\n1.500 release\n1.000 expect lamp lit\n2.000 end\n");
    const std::string dump = folder + "/marked.vcd";
    const program_run played = run_program(SAFE_BINARY, {"--play", scenario, "--vcd", dump});
    EXPECT_EQ(played.exit_status, 0) << played.err;
    EXPECT_EQ(played.out, "  0.000  dark  open\n  1.000  lit   open\n  1.500  dark  open\n");
    write_file(dump, "\xef\xbb\xbf" + file_text(dump));
    const program_run replay = run_program(SAFE_BINARY, {"--play", dump});
    EXPECT_EQ(replay.exit_status, 0) << replay.err;
    EXPECT_EQ(replay.out, played.out);
}

TEST_F(replayed, a_tolerance_given_with_a_scenario_is_refused) {
    const program_run run = run_program(SAFE_BINARY, {"--play", SCENARIO_DIR "/register.scenario", "--tolerance", "5"});
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.err, std::string("safe: --tolerance applies to replaying a dump, and ") + SCENARIO_DIR +
                           "/register.scenario is a scenario\n");
    EXPECT_EQ(run.out, "");
}

}  // namespace
