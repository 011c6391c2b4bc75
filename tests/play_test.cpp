// --play on the real program: the scenario files under tests/scenarios/ print
// the timelines the virtual-time suite's own builders expect, fast; their
// dumps agree with those timelines; and a wrong scenario is refused before
// anything runs.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program/scenario_script.h"
#include "tests/program_run.h"
#include "tests/scenario.h"
#include "tests/vcd_reader.h"

namespace {

// Entries as the scenario files time them: a hold across the first poll
// starts the first at 1.5 s, and a hold across the poll two seconds after
// the lock closed starts an unlock attempt at 55 s.
constexpr vp::ms first_poll = 1000;
constexpr vp::ms first_entry = 1500;
constexpr vp::ms confirmation = first_entry + full_entry + 1000;
constexpr vp::ms registered = confirmation + full_entry;
constexpr vp::ms unlock_poll = 54'498;
constexpr vp::ms unlock_entry = 55'000;
constexpr vp::ms unlock_ends = unlock_entry + full_entry;
constexpr vp::ms relock_after = 31'000;
constexpr vp::ms penalty_ms = 300'000;

std::string scenario_path(const char* name) { return std::string(SCENARIO_DIR "/") + name; }

timeline started() { return expect::lamp(0, dark, unlocked); }

timeline registered_703() {
    return started() + expect::held(first_poll, first_entry, unlocked) + expect::entry(first_entry, unlocked) +
           expect::entry(confirmation, unlocked) + expect::lamp(registered, dark, closed) +
           expect::ack(registered, closed);
}

timeline unlock_attempt() {
    return expect::held(unlock_poll, unlock_entry, closed) + expect::entry(unlock_entry, closed);
}

timeline opened_at(vp::ms at) { return expect::lamp(at, dark, unlocked) + expect::ack(at, unlocked); }

timeline relocked_at(vp::ms at) {
    return expect::lamp(at, dark, closed) + expect::error_signal(at, closed);
}

timeline unlocked_then_relocked() {
    return registered_703() + unlock_attempt() + opened_at(unlock_ends) +
           relocked_at(unlock_ends + relock_after);
}

timeline punished_then_unlocked() {
    // The first poll after the penalty sees the hold; the entry starts on
    // its release half a second later.
    const vp::ms poll = unlock_ends + 1000 + penalty_ms + 1000;
    const vp::ms entry = poll + 501;
    const vp::ms opened = entry + full_entry;
    return registered_703() + unlock_attempt() + expect::error_signal(unlock_ends, closed) +
           expect::held(poll, entry, closed) + expect::entry(entry, closed) + opened_at(opened) +
           relocked_at(opened + relock_after);
}

timeline cleared() {
    constexpr vp::ms poll = unlock_ends + 3000;
    constexpr vp::ms entry = poll + 501;
    return registered_703() + unlock_attempt() + opened_at(unlock_ends) +
           expect::held(poll, entry, unlocked) + expect::entry(entry, unlocked) + expect::ack(entry + full_entry, unlocked);
}

timeline malformed_tens() {
    const vp::ms refused = first_entry + entry_ends[1];
    return started() + expect::held(first_poll, first_entry, unlocked) + expect::entry(first_entry, unlocked, 2) +
           expect::error_signal(refused, unlocked);
}

// A power cut: what the panel showed before it, then the lamp dark with the
// lock as the new start screen leaves it.
timeline cut_at(const timeline& before, vp::ms at, bool lock_closed) {
    timeline t;
    for (const vp::status& s : before)
        if (s.at < at) t.push_back(s);
    for (const vp::status next : {vp::status{at, dark, t.back().lock_closed}, vp::status{at, dark, lock_closed}})
        if (next.lamp_lit != t.back().lamp_lit || next.lock_closed != t.back().lock_closed) t.push_back(next);
    return t;
}

// What the panel shows up to the end of the run.
timeline up_to(const timeline& t, vp::ms end) {
    timeline out;
    for (const vp::status& s : t)
        if (s.at <= end) out.push_back(s);
    return out;
}

// Cut in the tens' window with the button down, which stays down: the first
// poll after the start screen sees it.
timeline registration_cut() {
    constexpr vp::ms cut = 13'000;
    return up_to(cut_at(started() + expect::held(first_poll, first_entry, unlocked) +
                            expect::entry(first_entry, unlocked),
                        cut, unlocked) +
                     expect::held(cut + 1000, 14'500, unlocked) + expect::entry(14'500, unlocked),
                 30'000);
}

// Cut in the units' window of an entry; 703 entered afresh opens.
timeline window_cut() {
    constexpr vp::ms cut = 60'000;
    constexpr vp::ms entry = 62'500;
    return cut_at(registered_703() + unlock_attempt(), cut, closed) + expect::held(cut + 2000, entry, closed) +
           expect::entry(entry, closed) + opened_at(entry + full_entry);
}

// Cut in the penalty: served whole from the cut; the tap made during it is
// forgotten, and the one made after it found by the next poll.
timeline penalty_cut() {
    constexpr vp::ms cut = 200'000;
    constexpr vp::ms poll = cut + penalty_ms + 3000;
    return up_to(registered_703() + unlock_attempt() + expect::error_signal(unlock_ends, closed) +
                     expect::held(poll, poll, closed) + expect::entry(poll, closed),
                 510'000);
}

// The button down at the start a cut begins is a press the first poll sees,
// though let go before it: once in an open safe's idle pass, once in the
// units' window of the entry that began so.
timeline held_across_cuts() {
    constexpr vp::ms poll = 4001;
    constexpr vp::ms cut = 8500;
    return up_to(cut_at(started() + expect::held(poll, poll, unlocked) + expect::entry(poll, unlocked), cut, unlocked) +
                     expect::held(cut + 1000, cut + 1000, unlocked) + expect::entry(cut + 1000, unlocked),
                 18'000);
}

timeline open_cut() { return cut_at(registered_703() + unlock_attempt() + opened_at(unlock_ends), 90'000, closed); }

timeline relock_cut() { return cut_at(unlocked_then_relocked(), 111'320, closed); }

struct played_case {
    const char* name;
    const char* file;
    std::function<timeline()> expected;
    friend void PrintTo(const played_case& c, std::ostream* os) { *os << c.file; }
};

// "  1.200  dark  open" back into a status.
timeline read_timeline(const std::string& out) {
    timeline t;
    std::istringstream lines(out);
    std::string time, lamp, lock;
    while (lines >> time >> lamp >> lock) {
        const std::size_t point = time.find('.');
        const vp::ms at = std::stoll(time.substr(0, point)) * 1000 + std::stoll(time.substr(point + 1));
        t.push_back({at, lamp == "lit", lock == "closed"});
    }
    return t;
}

class played : public ::testing::TestWithParam<played_case> {};

// A played five-minute penalty takes about ten milliseconds of processor
// time, a hundred or so under the sanitizers. The processor time is held to
// well under a second, since a busy machine stretches only the time on the
// clock; the clock's is held to a few seconds, which a play that really
// waited for any of the safe's pauses would overrun by minutes.
constexpr double play_cpu_limit_s = 0.5;
constexpr auto play_clock_limit = std::chrono::seconds(5);

TEST_P(played, prints_the_timeline_the_builders_expect_in_well_under_a_second) {
    const auto began = std::chrono::steady_clock::now();
    const program_run run = run_program(SAFE_BINARY, {"--play", scenario_path(GetParam().file)});
    const auto took = std::chrono::steady_clock::now() - began;

    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_timeline(run.out), GetParam().expected());
    EXPECT_LT(run.cpu_s, play_cpu_limit_s);
    EXPECT_LT(took, play_clock_limit);
}

// Within a millisecond the dump keeps only where each wire ends up, but for
// the lamp lit and put out in one (the first poll after a penalty, answering
// a press made during it), which it shows one millisecond wide.
timeline last_of_each_millisecond(const timeline& t) {
    timeline out;
    const auto place = [&out](const vp::status& s) {
        if (!out.empty() && out.back().at == s.at) out.pop_back();
        if (out.empty() || out.back().lamp_lit != s.lamp_lit || out.back().lock_closed != s.lock_closed)
            out.push_back(s);
    };
    for (std::size_t i = 0; i < t.size(); ++i) {
        vp::status s = t[i];
        if (i + 1 < t.size() && t[i + 1].at == s.at && s.lamp_lit && !t[i + 1].lamp_lit &&
            (out.empty() || !out.back().lamp_lit)) {
            place(s);
            s = t[++i];
            ++s.at;
        }
        place(s);
    }
    return out;
}

TEST_P(played, dumps_the_scenarios_button_and_the_printed_lamp_and_lock) {
    const std::string folder = make_scratch_folder();
    const std::string vcd_path = folder + "/run.vcd";
    const std::string path = scenario_path(GetParam().file);
    const program_run run = run_program(SAFE_BINARY, {"--play", path, "--vcd", vcd_path});
    ASSERT_EQ(run.exit_status, 0) << run.err;

    vcd_dump dump;
    std::string why;
    ASSERT_TRUE(read_vcd(file_text(vcd_path), dump, why)) << why;
    unlink(vcd_path.c_str());
    rmdir(folder.c_str());
    EXPECT_EQ(dump.timescale, "1 ms");
    EXPECT_EQ(dump.initial, (std::map<std::string, bool>{
                                {"button", false}, {"lamp", false}, {"lock", false}, {"power", true}}));

    // The panel, rebuilt from the dump, is the printed timeline.
    timeline from_dump = started();
    for (const vcd_change& c : dump.changes) {
        if (c.wire == "button" || c.wire == "power") continue;
        vp::status s = from_dump.back();
        s.at = c.at_ms;
        (c.wire == "lamp" ? s.lamp_lit : s.lock_closed) = c.value;
        if (from_dump.back().at == s.at) from_dump.pop_back();
        from_dump.push_back(s);
    }
    EXPECT_EQ(from_dump, last_of_each_millisecond(read_timeline(run.out)));

    // The button is the scenario's.
    scenario_script script;
    scenario_fault fault;
    ASSERT_TRUE(read_scenario(file_text(path), script, fault));
    std::vector<vcd_change> edges;
    for (const scenario_hold& h : script.holds) {
        edges.push_back({h.from, "button", true});
        if (h.to <= script.end) edges.push_back({h.to, "button", false});
    }
    EXPECT_EQ(changes_of(dump, "button"), edges);
    EXPECT_EQ(dump.last_time_ms, script.end);
}

INSTANTIATE_TEST_SUITE_P(
    scenarios, played,
    ::testing::Values(played_case{"registration", "register.scenario", registered_703},
                      played_case{"unlock", "unlock.scenario", unlocked_then_relocked},
                      played_case{"wrong_code_and_penalty", "wrong_code_penalty.scenario",
                                  punished_then_unlocked},
                      played_case{"clearing_with_zero", "clear_with_zero.scenario", cleared},
                      played_case{"malformed_digit", "malformed_digit.scenario", malformed_tens},
                      played_case{"reset_during_registration", "reset_during_registration.scenario",
                                  registration_cut},
                      played_case{"reset_in_a_window", "reset_in_window.scenario", window_cut},
                      played_case{"reset_during_the_penalty", "reset_during_penalty.scenario", penalty_cut},
                      played_case{"reset_with_the_button_down", "reset_with_the_button_down.scenario",
                                  held_across_cuts},
                      // The hold across the cut is forgotten with the penalty, as the tap in it.
                      played_case{"reset_with_the_button_down_in_the_penalty",
                                  "reset_with_the_button_down_in_penalty.scenario", penalty_cut},
                      played_case{"reset_while_open", "reset_while_open.scenario", open_cut},
                      played_case{"reset_during_the_relock", "reset_during_relock.scenario", relock_cut},
                      played_case{"reset_after_clearing", "reset_after_clear.scenario", cleared}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(played_from_standard_input, prints_what_the_file_prints) {
    const std::string path = scenario_path("malformed_digit.scenario");
    const program_run from_file = run_program(SAFE_BINARY, {"--play", path});
    const program_run from_stdin = run_program(SAFE_BINARY, {"--play", "-"}, path.c_str());
    EXPECT_EQ(from_stdin.exit_status, 0);
    EXPECT_EQ(from_stdin.out, from_file.out);
}

// A wrong scenario is refused before anything runs: nothing printed, no dump
// begun, and the line named as compilers name it.
TEST(played_wrongly, is_refused_with_the_file_and_line_before_anything_runs) {
    const std::string folder = make_scratch_folder();
    const std::string path = folder + "/wrong.scenario";
    const std::string vcd_path = folder + "/run.vcd";
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("# fine so far\n1.000 tap\n0.500 tap\n", f);
    std::fclose(f);

    const program_run from_file = run_program(SAFE_BINARY, {"--play", path, "--vcd", vcd_path});
    EXPECT_EQ(from_file.exit_status, 2);
    EXPECT_EQ(from_file.out, "");
    EXPECT_EQ(from_file.err, path + ":3: 0.500 is not after 1.000 on line 2\n");
    EXPECT_NE(access(vcd_path.c_str(), F_OK), 0);

    const program_run from_stdin = run_program(SAFE_BINARY, {"--play", "-"}, path.c_str());
    EXPECT_EQ(from_stdin.exit_status, 2);
    EXPECT_EQ(from_stdin.err, "(standard input):3: 0.500 is not after 1.000 on line 2\n");

    unlink(path.c_str());
    const program_run missing = run_program(SAFE_BINARY, {"--play", path});
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_EQ(missing.err, "safe: cannot read " + path + ": No such file or directory\n");
    rmdir(folder.c_str());
}

void write_file(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

// A scenario states what it expects; a wrong expectation is named with its
// line, every one of them, and the run plays to its end with the status of
// a failed test; the right ones pass in silence.
TEST(played_with_expectations, names_each_unmet_one_and_exits_with_its_own_status) {
    const std::string folder = make_scratch_folder();
    const std::string path = folder + "/first-digit.scenario";
    const std::string first_digit =
        "0.500 press\n"
        "1.500 release\n"
        "4.600 tap\n"
        "1.000 expect lamp lit\n"
        "2.500 expect lamp blinks 1 until 4.500\n";
    write_file(path, first_digit +
                         "1.200 expect lamp dark              # held: still lit\n"
                         "4.500 expect lamp lit until 9.600   # goes out at 9.5\n"
                         "3.000 expect lock closed\n"
                         "10.000 end\n");
    const program_run wrong = run_program(SAFE_BINARY, {"--play", path});
    EXPECT_EQ(wrong.exit_status, 3);
    EXPECT_EQ(wrong.err, path + ":6: expected lamp dark at 1.200 s, was lit (lit since 1.000 s)\n" +
                             path + ":7: expected lamp lit from 4.500 s until 9.600 s, was dark at 9.500 s\n" +
                             path + ":8: expected lock closed at 3.000 s, was open (open since 0.000 s)\n");
    EXPECT_EQ(wrong.out.substr(wrong.out.rfind('\n', wrong.out.size() - 2) + 1), "  9.500  dark  open\n");

    write_file(path, first_digit + "4.500 expect lamp lit until 9.500\n3.000 expect lock open\n10.000 end\n");
    const program_run right = run_program(SAFE_BINARY, {"--play", path});
    EXPECT_EQ(right.exit_status, 0);
    EXPECT_EQ(right.err, "");
    EXPECT_EQ(right.out, wrong.out);
    unlink(path.c_str());
    rmdir(folder.c_str());
}

// A power cut at the start changes nothing; one in a window puts the lamp
// out there and forgets the entry; one
// with the button held for good cuts the wait for its release, and the
// first poll after the new start screen finds it held still.
TEST(played_with_a_reset, shows_the_cut_only_where_it_changes_the_panel) {
    struct cut_case {
        const char* name;
        std::string with_cut;
        std::string timeline;
    };
    const std::string press = "0.500 press\n1.500 release\n10.000 end\n";
    const std::string entry = "  0.000  dark  open\n  1.000  lit   open\n  1.500  dark  open\n"
                              "  2.500  lit   open\n  2.700  dark  open\n  4.500  lit   open\n";
    const cut_case cases[] = {
        {"at_the_start", "0.000 reset\n" + press, entry + "  9.500  dark  open\n"},
        {"in_a_window", press.substr(0, press.find("10.000")) + "9.000 reset\n10.000 end\n",
         entry + "  9.000  dark  open\n"},
        {"held_for_good", "0.500 press\n5.000 reset\n8.000 end\n",
         "  0.000  dark  open\n  1.000  lit   open\n  5.000  dark  open\n  6.000  lit   open\n"},
    };
    const std::string folder = make_scratch_folder();
    const std::string path = folder + "/cut.scenario";
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(path, c.with_cut);
        const program_run run = run_program(SAFE_BINARY, {"--play", path});
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, c.timeline);
    }
    unlink(path.c_str());
    rmdir(folder.c_str());
}

// --vcd naming the scenario itself, by any name, is refused before anything
// is written: the scenario stays as it was.
TEST(played_into_its_own_file, is_refused_and_the_scenario_kept) {
    const std::string folder = make_scratch_folder();
    const std::string path = folder + "/s";
    const std::string link = folder + "/t";
    const std::string text = "1.000 tap\n5.000 end\n";
    write_file(path, text);
    ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
    const std::string same_folder = folder + "/./s";
    struct naming {
        std::vector<std::string> arguments;
        const char* stdin_path;
        std::string dump;
        std::string scenario;
    };
    for (const naming& n : {naming{{"--play", path, "--vcd", path}, "/dev/null", path, path},
                            naming{{"--play", path, "--vcd", same_folder}, "/dev/null", same_folder, path},
                            naming{{"--play", path, "--vcd", link}, "/dev/null", link, path},
                            naming{{"--play", "-", "--vcd", path}, path.c_str(), path, "(standard input)"}}) {
        const program_run run = run_program(SAFE_BINARY, n.arguments, n.stdin_path);
        EXPECT_EQ(run.exit_status, 2) << n.dump;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "safe: the dump " + n.dump + " is the scenario " + n.scenario +
                               ": writing it would destroy the scenario\n");
        EXPECT_EQ(file_text(path), text);
    }
    unlink(link.c_str());
    unlink(path.c_str());
    rmdir(folder.c_str());
}

// A dump whose file takes not even its definitions is refused before the
// timeline's first line, in the live program's words and with its status;
// the expectation the scenario misses is not said either.
TEST(played_into_a_full_device, is_refused_before_the_first_line) {
    const std::string folder = make_scratch_folder();
    const std::string path = folder + "/s";
    write_file(path, "1.000 expect lamp lit\n5.000 end\n");
    const program_run run = run_program(SAFE_BINARY, {"--play", path, "--vcd", "/dev/full"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "safe: cannot write /dev/full: No space left on device\n");
    unlink(path.c_str());
    rmdir(folder.c_str());
}

// A scenario of ten thousand taps, whose dump is larger than a pipe holds:
// some of it is written only after a reader that leaves early has left.
std::string many_taps_scenario(const std::string& folder) {
    constexpr int taps = 10'000;
    const std::string path = folder + "/taps.scenario";
    std::string text;
    for (int i = 0; i < taps; ++i) text += scenario_seconds_text(2000 + 100 * static_cast<scenario_ms>(i)) + " tap\n";
    write_file(path, text);
    return path;
}

// A FIFO whose reader leaves after the first bytes is a write that failed:
// said after the whole timeline, with status 1, not the program ended by
// SIGPIPE with its timeline lost.
TEST(played_into_a_fifo, whose_reader_leaves_is_said_after_the_whole_timeline) {
    const std::string folder = make_scratch_folder();
    const std::string path = many_taps_scenario(folder);
    const std::string fifo = folder + "/dump.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread reader([&] {
        const int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        char first[100];
        static_cast<void>(read(fd, first, sizeof first));
        close(fd);
    });
    const program_run run = run_program(SAFE_BINARY, {"--play", path, "--vcd", fifo});
    reader.join();
    const program_run alone = run_program(SAFE_BINARY, {"--play", path});
    ASSERT_EQ(alone.exit_status, 0);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, "safe: cannot write " + fifo + ": Broken pipe\n");
    EXPECT_TRUE(run.out == alone.out) << "the timeline stopped at byte " << run.out.size() << " of "
                                      << alone.out.size();
    unlink(fifo.c_str());
    unlink(path.c_str());
    EXPECT_EQ(rmdir(folder.c_str()), 0) << "a file was left in " << folder;
}

// The dump of a played scenario shows how the code was typed, as the live
// one does: a new file, its owner's alone, that takes an old one's place
// only once it is written whole. Whoever had the old file open reads the old
// one still; a dump that fails part way (a limit on the file's size) leaves
// the old file as it was, and nothing beside it.
struct over_old_case {
    const char* name;
    const char* limit;  // the shell's, before the program runs
    bool whole;
    friend void PrintTo(const over_old_case& c, std::ostream* os) { *os << c.name; }
};

class played_over_an_old_file : public ::testing::TestWithParam<over_old_case> {};

TEST_P(played_over_an_old_file, replaces_it_only_with_a_whole_private_dump) {
    const over_old_case& c = GetParam();
    const std::string folder = make_scratch_folder();
    const std::string path = many_taps_scenario(folder);
    const std::string vcd_path = folder + "/old.vcd";
    const std::string before = "last week's dump\n";
    const int fd = open(vcd_path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, before.data(), before.size()), static_cast<ssize_t>(before.size()));
    fchmod(fd, 0644);
    close(fd);
    const int old_reader = open(vcd_path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(old_reader, 0);

    const program_run run = run_program(
        "/bin/sh", {"-c", std::string(c.limit) + "exec \"$0\" \"$@\"", SAFE_BINARY, "--play", path, "--vcd", vcd_path});
    EXPECT_EQ(run.exit_status, c.whole ? 0 : 1);
    EXPECT_EQ(run.err, c.whole ? "" : "safe: cannot write " + vcd_path + ": File too large\n");
    char seen[64];
    const ssize_t n = read(old_reader, seen, sizeof seen);
    close(old_reader);
    EXPECT_EQ(std::string(seen, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), before);
    struct stat file {};
    ASSERT_EQ(stat(vcd_path.c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 0777, c.whole ? 0600u : 0644u);
    if (c.whole) {
        vcd_dump dump;
        std::string why;
        EXPECT_TRUE(read_vcd(file_text(vcd_path), dump, why)) << why;
    } else {
        const std::string after = file_text(vcd_path);
        EXPECT_TRUE(after == before) << "the old file holds " << after.size() << " bytes now";
    }
    unlink(vcd_path.c_str());
    unlink(path.c_str());
    EXPECT_EQ(rmdir(folder.c_str()), 0) << "a file was left in " << folder;
}

INSTANTIATE_TEST_SUITE_P(
    cases, played_over_an_old_file,
    ::testing::Values(over_old_case{"written_whole", "", true},
                      // 200 blocks take the timeline (about 48 kB, if standard
                      // output is a file) but not the dump (about 226 kB);
                      // the signal ignored, the write fails instead.
                      over_old_case{"cut_short_by_a_size_limit", "ulimit -f 200; trap '' XFSZ; ", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A dump naming the file standard output or standard error already writes
// to, by any name and however the shell opened it, is refused before
// anything is written, by --play and by the live program alike: the file
// keeps what it held and gets only the message, when it is standard error.
struct output_dump_case {
    const char* name;
    bool play;
    const char* redirection;  // the shell's, into the file
    const char* dump;         // nullptr: the file's own path
    int stream;               // the stream the file is
    friend void PrintTo(const output_dump_case& c, std::ostream* os) { *os << c.name; }
};

class dump_over_an_output : public ::testing::TestWithParam<output_dump_case> {};

TEST_P(dump_over_an_output, is_refused_and_the_output_kept) {
    const output_dump_case& c = GetParam();
    const std::string folder = make_scratch_folder();
    const std::string scenario = folder + "/s";
    const std::string file = folder + "/out.txt";
    write_file(scenario, "1.000 tap\n5.000 end\n");
    write_file(file, "before\n");
    const std::string dump = c.dump != nullptr ? c.dump : file;
    std::vector<std::string> arguments = {"-c", std::string("exec \"$0\" \"$@\" ") + c.redirection + " " + file,
                                          SAFE_BINARY};
    if (c.play) arguments.insert(arguments.end(), {"--play", scenario});
    arguments.insert(arguments.end(), {"--vcd", dump});
    const program_run run = run_program("/bin/sh", arguments);
    const std::string message = "safe: the dump " + dump + " is where standard " +
                                (c.stream == 1 ? "output" : "error") +
                                " goes: writing it would destroy what goes there\n";
    const bool appended = std::string(c.redirection).find(">>") != std::string::npos;
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.stream == 2 ? "" : message);
    EXPECT_EQ(file_text(file), (appended ? "before\n" : "") + (c.stream == 2 ? message : ""));
    unlink(file.c_str());
    unlink(scenario.c_str());
    rmdir(folder.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    cases, dump_over_an_output,
    ::testing::Values(output_dump_case{"play_dev_stdout", true, ">", "/dev/stdout", 1},
                      output_dump_case{"play_dev_stdout_appended", true, ">>", "/dev/stdout", 1},
                      output_dump_case{"play_the_files_own_path", true, ">", nullptr, 1},
                      output_dump_case{"play_dev_stderr_appended", true, "2>>", "/dev/stderr", 2},
                      output_dump_case{"live_dev_stdout", false, ">", "/dev/stdout", 1},
                      output_dump_case{"live_the_files_own_path_as_stderr", false, "2>", nullptr, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A file without end is read no further than the most a scenario may hold.
TEST(played_too_large, is_refused_before_it_fills_the_memory) {
    const program_run run = run_program(SAFE_BINARY, {"--play", "/dev/zero"});
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "/dev/zero: larger than 32 MiB, the most a scenario may hold\n");
}

// A tap made and released between two polls is answered by the second,
// which lights the lamp and puts it out in one millisecond: the timeline
// prints both, and the dump shows the flash one millisecond wide.
TEST(played_flash, shows_on_the_dump_one_millisecond_wide) {
    constexpr vp::ms flash = 382'999;
    const std::string folder = make_scratch_folder();
    const std::string vcd_path = folder + "/run.vcd";
    const program_run run =
        run_program(SAFE_BINARY, {"--play", scenario_path("press_during_penalty.scenario"), "--vcd", vcd_path});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const timeline printed = read_timeline(run.out);
    EXPECT_NE(std::find(printed.begin(), printed.end(), vp::status{flash, true, true}), printed.end());
    EXPECT_NE(std::find(printed.begin(), printed.end(), vp::status{flash, false, true}), printed.end());

    vcd_dump dump;
    std::string why;
    ASSERT_TRUE(read_vcd(file_text(vcd_path), dump, why)) << why;
    unlink(vcd_path.c_str());
    rmdir(folder.c_str());
    std::vector<vcd_change> around;
    for (const vcd_change& c : changes_of(dump, "lamp"))
        if (c.at_ms >= flash - 500 && c.at_ms <= flash + 500) around.push_back(c);
    EXPECT_EQ(around, (std::vector<vcd_change>{{flash, "lamp", true}, {flash + 1, "lamp", false}}));
}

// Every poll and every wait asks the button's script a question; answered by
// search rather than by a scan of every hold, a hundred thousand taps play
// in a fraction of a second (the scan took about half a minute).
TEST(played_long, plays_a_hundred_thousand_taps_in_processor_time_linear_in_them) {
    constexpr int taps = 100'000;
    constexpr double cpu_limit_s = 5;
    const std::string folder = make_scratch_folder();
    const std::string path = folder + "/taps.scenario";
    std::string text = "0.500 press\n1.500 release\n";
    for (int i = 0; i < taps; ++i) text += scenario_seconds_text(2000 + 100 * static_cast<scenario_ms>(i)) + " tap\n";
    write_file(path, text);
    const program_run run = run_program(SAFE_BINARY, {"--play", path});
    unlink(path.c_str());
    rmdir(folder.c_str());
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_LT(run.cpu_s, cpu_limit_s);
}

}  // namespace
