// --vcd on a real run: the peer plays the terminal, a code entry is started
// and the program is ended each way a user can end it. The dump must be
// whole after every one of them, its lamp must change when the terminal saw
// the status line change, and its button when the keys were typed.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/program_run.h"
#include "tests/terminal_peer.h"
#include "tests/vcd_reader.h"

namespace {

using namespace std::chrono_literals;

constexpr auto start_limit = 3s;
constexpr auto poll_period = 1s;
constexpr auto just_after_a_poll = 100ms;
constexpr auto press_to_lamp_limit = 1500ms;
constexpr auto held_after_lit = 300ms;
// A lone space byte's key may be down until the slowest common first repeat,
// 720 ms, could have come; and some.
constexpr auto lone_byte_held = 900ms;
constexpr auto tap_before_poll = 50ms;
// How late a busy machine may wake the safe for a key let go by silence:
// the dump stamps the lamp when it was drawn.
constexpr std::int64_t wake_lateness_ms = 100;
// The entry's first prompt lights the lamp a second after the release.
constexpr auto prompt_limit = 2s;
constexpr auto exit_limit = 3s;
constexpr double same_moment_ms = 1.0;
// The peer's reading thread may be scheduled late on a busy machine (a build
// beside the tests keeps it waiting its turn for tens of milliseconds), so
// the terminal may see a line a little after the safe drew it; never before.
// What these checks catch is a change dumped at another moment than it was
// drawn: a tick early or late, a poll or a pause away.
constexpr double reading_lag_ms = 50.0;
constexpr double start_screen_lag_ms = 20.0;

enum class way_out { ctrl_c, sigterm, sighup, terminal_closed };

struct recording_case {
    const char* name;
    terminal_kind kind;
    way_out way;
    friend void PrintTo(const recording_case& c, std::ostream* os) { *os << c.name; }
};

double ms_between(peer_time from, peer_time to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The button held across a poll lights the lamp until it is let go; the
// entry that starts then opens with a prompt flash. With key events the space
// bar is held; without them it is tapped just before the poll, since a held
// key's first autorepeat comes after a silence that already reads as a
// release, and the silence after the tap lets it go. False when the lamp did
// not light.
bool start_an_entry(terminal_peer& peer, terminal_kind kind, peer_time shown_at) {
    status_line change{};
    if (kind == terminal_kind::kitty) {
        std::this_thread::sleep_until(shown_at + poll_period + just_after_a_poll);
        peer.key_down(key::space);
        if (!peer.next_lamp_change(press_to_lamp_limit, change) || !change.lamp_lit) return false;
        std::this_thread::sleep_for(held_after_lit);
        peer.key_up(key::space);
        return true;
    }
    std::this_thread::sleep_until(shown_at + 2 * poll_period - tap_before_poll);
    peer.tap(key::space);
    return peer.next_lamp_change(press_to_lamp_limit, change) && change.lamp_lit;
}

class recorded_run : public ::testing::TestWithParam<recording_case> {
  protected:
    void SetUp() override {
        folder = make_scratch_folder();
        dump_path = folder + "/run.vcd";
    }
    void TearDown() override {
        peer.finish();
        unlink(dump_path.c_str());
        rmdir(folder.c_str());
    }
    terminal_peer peer;
    std::string folder;
    std::string dump_path;
};

TEST_P(recorded_run, leaves_a_whole_dump_whose_lamp_is_what_the_terminal_showed) {
    peer_options options;
    options.program = SAFE_BINARY;
    options.kind = GetParam().kind;
    options.arguments = {"--vcd", dump_path};
    ASSERT_TRUE(peer.start(options));
    ASSERT_TRUE(peer.wait_for_text("    －    [ 開 ]\r", start_limit)) << peer.transcript();
    const std::vector<status_line> shown = peer.status_lines();
    ASSERT_FALSE(shown.empty()) << peer.transcript();
    const peer_time shown_at = shown.back().at;
    peer.skip_lamp_changes();

    ASSERT_TRUE(start_an_entry(peer, GetParam().kind, shown_at));
    status_line change{};
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(peer.next_lamp_change(prompt_limit, change));

    switch (GetParam().way) {
        case way_out::ctrl_c:
            peer.tap(key::ctrl_c);
            break;
        case way_out::sigterm:
            kill(peer.program_pid(), SIGTERM);
            break;
        case way_out::sighup:
            kill(peer.program_pid(), SIGHUP);
            break;
        case way_out::terminal_closed:
            peer.close_terminal();
            break;
    }
    ASSERT_NE(peer.wait_exit(exit_limit), -1);
    const peer_time ended = peer_clock::now();
    peer.settle();

    struct stat file {};
    ASSERT_EQ(stat(dump_path.c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u) << "the dump shows the code: for its owner only";
    vcd_dump dump;
    std::string why;
    ASSERT_TRUE(read_vcd(file_text(dump_path), dump, why)) << why;
    EXPECT_EQ(dump.initial, (std::map<std::string, bool>{{"button", false}, {"lamp", false}, {"lock", false}}));

    // Time 0 is the first status line, the start screen's. The terminal may
    // read that long screen a few milliseconds late, so the dump is set
    // against the terminal by the change the terminal read soonest; every
    // other change must then come within a millisecond of it, give or take
    // the dump's whole milliseconds and the reading's lag.
    const std::vector<status_line> lines = peer.status_lines();
    ASSERT_FALSE(lines.empty());
    const peer_time origin = lines.front().at;
    std::vector<status_line> lamp_changes;
    for (const status_line& line : lines)
        if (line.lamp_lit != (lamp_changes.empty() ? false : lamp_changes.back().lamp_lit))
            lamp_changes.push_back(line);
    const std::vector<vcd_change> dumped = changes_of(dump, "lamp");
    ASSERT_EQ(dumped.size(), lamp_changes.size()) << file_text(dump_path);
    ASSERT_GE(dumped.size(), 2u) << "the lamp lit and put out\n" << file_text(dump_path);
    std::vector<double> seen_after_dump_ms;
    for (std::size_t i = 0; i < dumped.size(); ++i) {
        EXPECT_EQ(dumped[i].value, lamp_changes[i].lamp_lit);
        seen_after_dump_ms.push_back(ms_between(origin, lamp_changes[i].at) - static_cast<double>(dumped[i].at_ms));
    }
    const double offset_ms = *std::min_element(seen_after_dump_ms.begin(), seen_after_dump_ms.end());
    EXPECT_LE(std::abs(offset_ms), start_screen_lag_ms);
    for (std::size_t i = 0; i < dumped.size(); ++i)
        EXPECT_LE(seen_after_dump_ms[i] - offset_ms, 1.0 + same_moment_ms + reading_lag_ms)
            << "change " << i << " of\n" << file_text(dump_path);

    // The key went down before the lamp lit and came up before it went out.
    const std::vector<vcd_change> button = changes_of(dump, "button");
    ASSERT_EQ(button.size(), 2u);
    EXPECT_TRUE(button[0].value);
    EXPECT_FALSE(button[1].value);
    EXPECT_LE(button[0].at_ms, dumped[0].at_ms);
    EXPECT_LE(button[1].at_ms, dumped[1].at_ms);

    // Whole: it runs to the moment the program ended.
    EXPECT_GE(dump.last_time_ms, dumped.back().at_ms);
    // Time 0 is read at most start_screen_lag_ms late, and the end no sooner
    // than the program went.
    EXPECT_LE(static_cast<double>(dump.last_time_ms),
              ms_between(origin, ended) + start_screen_lag_ms + same_moment_ms);
}

INSTANTIATE_TEST_SUITE_P(
    ways_out, recorded_run,
    ::testing::Values(recording_case{"ctrl_c_in_kitty", terminal_kind::kitty, way_out::ctrl_c},
                      recording_case{"ctrl_c_in_a_legacy_terminal", terminal_kind::legacy, way_out::ctrl_c},
                      recording_case{"sigterm", terminal_kind::kitty, way_out::sigterm},
                      recording_case{"sighup", terminal_kind::kitty, way_out::sighup},
                      recording_case{"terminal_closed", terminal_kind::legacy, way_out::terminal_closed}),
    [](const auto& info) { return std::string(info.param.name); });

// Without key events a tap is one byte, and the key state lets go of it only
// once the safe has seen it, here at the poll most of a second later, and a
// quarter of a second after, so that the lamp it lights can be seen. The dump
// shows the button as the safe took it: down from the byte until then, the
// lamp going out with it.
TEST(recorded_legacy_run, shows_a_tap_between_polls_down_until_the_safe_has_shown_it) {
    const std::string folder = make_scratch_folder();
    const std::string dump_path = folder + "/run.vcd";
    terminal_peer peer;
    peer_options options;
    options.program = SAFE_BINARY;
    options.kind = terminal_kind::legacy;
    options.arguments = {"--vcd", dump_path};
    ASSERT_TRUE(peer.start(options));
    ASSERT_TRUE(peer.wait_for_text("    －    [ 開 ]\r", start_limit)) << peer.transcript();
    const std::vector<status_line> shown = peer.status_lines();
    ASSERT_FALSE(shown.empty()) << peer.transcript();
    const peer_time shown_at = shown.back().at;
    peer.skip_lamp_changes();

    std::this_thread::sleep_until(shown_at + poll_period + just_after_a_poll);
    const peer_time tapped = peer.tap(key::space);
    status_line change{};
    ASSERT_TRUE(peer.next_lamp_change(press_to_lamp_limit, change) && change.lamp_lit);
    EXPECT_GT(ms_between(tapped, change.at), 500.0) << "the poll came well after the release";
    ASSERT_TRUE(peer.next_lamp_change(press_to_lamp_limit, change) && !change.lamp_lit);
    peer.tap(key::ctrl_c);
    ASSERT_NE(peer.wait_exit(exit_limit), -1);
    peer.finish();

    vcd_dump dump;
    std::string why;
    ASSERT_TRUE(read_vcd(file_text(dump_path), dump, why)) << why;
    unlink(dump_path.c_str());
    rmdir(folder.c_str());
    const std::vector<vcd_change> button = changes_of(dump, "button");
    const std::vector<vcd_change> lamp = changes_of(dump, "lamp");
    ASSERT_EQ(button.size(), 2u);
    ASSERT_GE(lamp.size(), 2u);
    EXPECT_LT(button[0].at_ms, lamp[0].at_ms);
    // A quarter of a second from the poll, and the millisecond after it; the
    // dump's steps are whole milliseconds.
    EXPECT_GE(button[1].at_ms - lamp[0].at_ms, 250);
    EXPECT_LE(button[1].at_ms - lamp[0].at_ms, 252);
    EXPECT_GE(lamp[1].at_ms, button[1].at_ms);
    EXPECT_LE(lamp[1].at_ms - button[1].at_ms, wake_lateness_ms);
}

// A dump that cannot be written is said before the terminal is taken, which
// is left as it was: a path that cannot be opened, and a device that takes
// not even the dump's definitions.
struct refused_dump_case {
    const char* name;
    const char* option;
    const char* path;
    const char* message;
    friend void PrintTo(const refused_dump_case& c, std::ostream* os) { *os << c.name; }
};

class recording_refused_before_the_terminal : public ::testing::TestWithParam<refused_dump_case> {};

TEST_P(recording_refused_before_the_terminal, leaves_it_as_it_was) {
    terminal_peer peer;
    peer_options options;
    options.locale = english_locale;
    options.program = SAFE_BINARY;
    options.arguments = {GetParam().option, GetParam().path};
    options.output_to_pipes = true;
    ASSERT_TRUE(peer.start(options));
    const int status = peer.wait_exit(exit_limit);
    peer.settle();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(peer.standard_error(), GetParam().message);
    EXPECT_EQ(peer.requests(), std::vector<std::string>{});
    EXPECT_TRUE(same_modes(peer.modes_now(), peer.original_modes()));
    peer.finish();
}

INSTANTIATE_TEST_SUITE_P(
    cases, recording_refused_before_the_terminal,
    ::testing::Values(
        refused_dump_case{"when_the_file_cannot_be_written", "--vcd", "/nonexistent/run.vcd",
                          "safe: cannot write /nonexistent/run.vcd: No such file or directory\n"},
        refused_dump_case{"when_the_file_takes_not_even_the_definitions", "--vcd", "/dev/full",
                          "safe: cannot write /dev/full: No space left on device\n"},
        refused_dump_case{"when_the_scenario_cannot_be_written", "--save-scenario", "/nonexistent/run.scenario",
                          "safe: cannot write /nonexistent/run.scenario: No such file or directory\n"},
        refused_dump_case{"when_the_scenario_takes_not_even_its_head", "--save-scenario", "/dev/full",
                          "safe: cannot write /dev/full: No space left on device\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A run that never begins (no terminal: cron, ssh without a tty; or the
// second file refused after the first was opened) replaces nothing: the old
// dump and scenario keep what they held and their modes, and no new file is
// left beside them.
struct unstarted_case {
    const char* name;
    bool dump;                  // --vcd over old.vcd
    const char* scenario;       // --save-scenario over this, in the folder unless absolute
    const char* message;        // after "safe: "
    friend void PrintTo(const unstarted_case& c, std::ostream* os) { *os << c.name; }
};

class run_never_begun : public ::testing::TestWithParam<unstarted_case> {};

TEST_P(run_never_begun, leaves_the_old_files_as_they_were) {
    const char* const setsid = "/usr/bin/setsid";
    if (access(setsid, X_OK) != 0) GTEST_SKIP() << "needs setsid to run the safe without a terminal";
    const unstarted_case& c = GetParam();
    const std::string folder = make_scratch_folder();
    const std::vector<std::pair<std::string, std::string>> old_files = {
        {folder + "/old.vcd", "$comment last week's dump $end\n"},
        {folder + "/old.scenario", "1.000 tap\n5.000 end\n"}};
    for (const auto& [path, text] : old_files) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        fchmod(fd, 0644);
        close(fd);
    }
    // A new session has no controlling terminal.
    std::vector<std::string> arguments = {"--wait", SAFE_BINARY};
    if (c.dump) arguments.insert(arguments.end(), {"--vcd", old_files[0].first});
    if (c.scenario != nullptr)
        arguments.insert(arguments.end(),
                         {"--save-scenario", c.scenario[0] == '/' ? c.scenario : folder + "/" + c.scenario});
    const program_run run = run_program(setsid, arguments);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, std::string("safe: ") + c.message);
    for (const auto& [path, text] : old_files) {
        EXPECT_EQ(file_text(path), text) << path;
        struct stat file {};
        ASSERT_EQ(stat(path.c_str(), &file), 0);
        EXPECT_EQ(file.st_mode & 0777, 0644u) << path;
        unlink(path.c_str());
    }
    EXPECT_EQ(rmdir(folder.c_str()), 0) << "a file was left in " << folder;
}

constexpr char no_terminal[] = "needs a terminal to read the button from: /dev/tty: No such device or address\n";

INSTANTIATE_TEST_SUITE_P(
    cases, run_never_begun,
    ::testing::Values(unstarted_case{"no_terminal_for_the_dump", true, nullptr, no_terminal},
                      unstarted_case{"no_terminal_for_the_scenario", false, "old.scenario", no_terminal},
                      unstarted_case{"no_terminal_for_both", true, "old.scenario", no_terminal},
                      unstarted_case{"the_scenario_refused_after_the_dump", true, "/nonexistent/run.scenario",
                                     "cannot write /nonexistent/run.scenario: No such file or directory\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A scenario saved into the dump's own file would replace the dump: refused
// under any of the file's names, before the terminal is taken or anything is
// written, whether the file exists yet or not.
struct one_file_case {
    const char* name;
    const char* scenario_name;  // in the folder, beside the dump's "run"
    bool existing;
    // Started in the folder, both named relative to it: neither name has a
    // folder that exists yet in it.
    bool from_the_folder;
    friend void PrintTo(const one_file_case& c, std::ostream* os) { *os << c.name; }
};

class recording_into_one_file : public ::testing::TestWithParam<one_file_case> {};

TEST_P(recording_into_one_file, is_refused_before_anything_is_written) {
    const std::string folder = make_scratch_folder();
    const std::string dump_path = folder + "/run";
    const std::string scenario_path = folder + "/" + GetParam().scenario_name;
    const std::string dump_name = GetParam().from_the_folder ? "run" : dump_path;
    const std::string scenario_name = GetParam().from_the_folder ? GetParam().scenario_name : scenario_path;
    const std::string kept = "what the file held\n";
    if (GetParam().existing) {
        const int fd = open(dump_path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, kept.data(), kept.size()), static_cast<ssize_t>(kept.size()));
        close(fd);
        if (std::string(GetParam().scenario_name) == "link") {
            ASSERT_EQ(link(dump_path.c_str(), scenario_path.c_str()), 0);
        }
    }
    terminal_peer peer;
    peer_options options;
    options.program = SAFE_BINARY;
    options.arguments = {"--vcd", dump_name, "--save-scenario", scenario_name};
    options.locale = english_locale;
    options.output_to_pipes = true;
    const std::string test_folder = std::filesystem::current_path();
    if (GetParam().from_the_folder) std::filesystem::current_path(folder);
    const bool started = peer.start(options);
    std::filesystem::current_path(test_folder);
    ASSERT_TRUE(started);
    const int status = peer.wait_exit(exit_limit);
    peer.settle();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(peer.standard_error(), "safe: the scenario " + scenario_name + " is the dump " + dump_name +
                                         ": writing both would destroy the dump\n");
    EXPECT_EQ(peer.requests(), std::vector<std::string>{});
    EXPECT_TRUE(same_modes(peer.modes_now(), peer.original_modes()));
    peer.finish();
    if (GetParam().existing) {
        EXPECT_EQ(file_text(dump_path), kept);
    } else {
        EXPECT_NE(access(dump_path.c_str(), F_OK), 0) << "the refused run made its file";
    }
    unlink(scenario_path.c_str());
    unlink(dump_path.c_str());
    rmdir(folder.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    cases, recording_into_one_file,
    ::testing::Values(one_file_case{"under_the_same_name_before_it_exists", "run", false, false},
                      one_file_case{"under_another_spelling_before_it_exists", "./run", false, false},
                      one_file_case{"under_another_relative_spelling_before_it_exists", "./run", false, true},
                      one_file_case{"through_a_hard_link", "link", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A real run saved both ways, --vcd and --save-scenario, and ended as a user
// ends it: the dump replays with exit 0, and the scenario plays to the same
// timeline as the replay, into a dump with the same button and end.
struct replayed_case {
    const char* name;
    terminal_kind kind;
    way_out way;
    friend void PrintTo(const replayed_case& c, std::ostream* os) { *os << c.name; }
};

class replayed_run : public ::testing::TestWithParam<replayed_case> {};

// A timeline's lines without their times: "lit   open", ...
std::vector<std::string> panel_states(const std::string& timeline) {
    std::vector<std::string> states;
    for (std::size_t from = 0, to; (to = timeline.find('\n', from)) != std::string::npos; from = to + 1) {
        const std::string line = timeline.substr(from, to - from);
        states.push_back(line.substr(std::min(line.find_first_of("ld"), line.size())));
    }
    return states;
}

TEST_P(replayed_run, replays_from_its_dump_and_from_its_scenario) {
    const std::string folder = make_scratch_folder();
    const std::string dump_path = folder + "/run.vcd";
    const std::string scenario_path = folder + "/run.scenario";
    terminal_peer peer;
    peer_options options;
    options.program = SAFE_BINARY;
    options.kind = GetParam().kind;
    options.arguments = {"--vcd", dump_path, "--save-scenario", scenario_path};
    ASSERT_TRUE(peer.start(options));
    ASSERT_TRUE(peer.wait_for_text("    －    [ 開 ]\r", start_limit)) << peer.transcript();
    const std::vector<status_line> shown = peer.status_lines();
    ASSERT_FALSE(shown.empty()) << peer.transcript();
    const peer_time shown_at = shown.back().at;
    peer.skip_lamp_changes();

    // An entry, its prompt flashes, and a tap in the units' lit seconds.
    ASSERT_TRUE(start_an_entry(peer, GetParam().kind, shown_at));
    status_line change{};
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(peer.next_lamp_change(prompt_limit, change));
    std::this_thread::sleep_for(held_after_lit);
    peer.tap(key::space);
    // Without key events the tap's key may be down until its first repeat
    // could have come.
    std::this_thread::sleep_for(GetParam().kind == terminal_kind::legacy ? lone_byte_held : held_after_lit);
    if (GetParam().way == way_out::ctrl_c) {
        peer.tap(key::ctrl_c);
    } else {
        kill(peer.program_pid(), SIGHUP);
    }
    ASSERT_NE(peer.wait_exit(exit_limit), -1);
    peer.finish();

    // Each of the real run's one-second pauses ends a little late, and the
    // lateness adds up: on a busy machine its polls fall tens of
    // milliseconds behind the replay's within seconds. Short of a whole pass,
    // which would be another poll, that is lateness, not another answer.
    const program_run replay = run_program(SAFE_BINARY, {"--play", dump_path, "--tolerance", "999"});
    EXPECT_EQ(replay.exit_status, 0) << replay.err << file_text(dump_path);
    const std::string scenario_dump = folder + "/scenario.vcd";
    const program_run played = run_program(SAFE_BINARY, {"--play", scenario_path, "--vcd", scenario_dump});
    EXPECT_EQ(played.exit_status, 0) << played.err << file_text(scenario_path);
    // The scenario presses at the run's own times, the replay each press as
    // long after the edge before it as in the run, so the times part by what
    // the run's pauses lost (more on a busy machine than any bound a test
    // could hold); the panel goes through the same states.
    EXPECT_EQ(panel_states(played.out), panel_states(replay.out)) << played.out << replay.out << file_text(dump_path);
    vcd_dump real, from_scenario;
    std::string why;
    ASSERT_TRUE(read_vcd(file_text(dump_path), real, why)) << why;
    ASSERT_TRUE(read_vcd(file_text(scenario_dump), from_scenario, why)) << why;
    EXPECT_EQ(changes_of(from_scenario, "button"), changes_of(real, "button"));
    EXPECT_EQ(changes_of(real, "button").size(), 4u) << "the hold and the tap";
    EXPECT_EQ(from_scenario.last_time_ms, real.last_time_ms) << "the scenario ends where the run did";
    unlink(scenario_dump.c_str());
    unlink(scenario_path.c_str());
    unlink(dump_path.c_str());
    rmdir(folder.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    cases, replayed_run,
    ::testing::Values(replayed_case{"held_in_kitty_ended_by_ctrl_c", terminal_kind::kitty, way_out::ctrl_c},
                      replayed_case{"tapped_in_xterm_ended_by_ctrl_c", terminal_kind::legacy, way_out::ctrl_c},
                      replayed_case{"held_in_kitty_ended_by_hang_up", terminal_kind::kitty, way_out::sighup}),
    [](const auto& info) { return std::string(info.param.name); });

// A dump written over a file that was readable by others is made the
// owner's alone: it shows how the code was typed.
TEST(recording_over_an_existing_file, makes_it_readable_by_its_owner_only) {
    const std::string folder = make_scratch_folder();
    const std::string path = folder + "/old.vcd";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    fchmod(fd, 0644);
    close(fd);
    terminal_peer peer;
    peer_options options;
    options.program = SAFE_BINARY;
    options.arguments = {"--vcd", path};
    ASSERT_TRUE(peer.start(options));
    ASSERT_TRUE(peer.wait_for_text("    －    [ 開 ]\r", start_limit)) << peer.transcript();
    peer.tap(key::ctrl_c);
    EXPECT_NE(peer.wait_exit(exit_limit), -1);
    peer.finish();
    struct stat file {};
    ASSERT_EQ(stat(path.c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    vcd_dump dump;
    std::string why;
    EXPECT_TRUE(read_vcd(file_text(path), dump, why)) << why;
    unlink(path.c_str());
    rmdir(folder.c_str());
}

}  // namespace

namespace {

// A FIFO whose reader holds it open and reads nothing, as a viewer that has
// stalled does; filled to the brim once the safe has written its definitions.
class stalled_fifo : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = make_scratch_folder();
        path = folder + "/dump.fifo";
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
    }
    void TearDown() override {
        peer.finish();
        if (reader >= 0) close(reader);
        unlink(path.c_str());
        rmdir(folder.c_str());
    }

    // Starts the safe recording into the FIFO and waits for its start screen,
    // in English, which the messages the cases look for are worded in.
    void start(terminal_kind kind) {
        peer_options options;
        options.locale = english_locale;
        options.program = SAFE_BINARY;
        options.kind = kind;
        options.arguments = {"--vcd", path};
        ASSERT_TRUE(peer.start(options));
        ASSERT_TRUE(peer.wait_for_text("    --     OPEN \r", start_limit)) << peer.transcript();
    }

    // Writes into the pipe until it takes nothing more: whole pages first,
    // then byte by byte into the last one.
    void fill() {
        const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(writer, 0);
        const std::string page(4096, '\n');
        while (write(writer, page.data(), page.size()) > 0) {
        }
        while (write(writer, "\n", 1) > 0) {
        }
        close(writer);
    }

    // A few presses for the writer thread to be stuck on at its next turn.
    void tap_and_let_the_writer_stall() {
        for (int i = 0; i < 3; ++i) {
            peer.tap(key::space);
            std::this_thread::sleep_for(150ms);
        }
        std::this_thread::sleep_for(poll_period + 200ms);
    }

    terminal_peer peer;
    std::string folder;
    std::string path;
    int reader = -1;
};

bool ended_by(int status, int signal_number) { return WIFSIGNALED(status) && WTERMSIG(status) == signal_number; }

// Ctrl+C puts the terminal back before anything waits on the dump, and the
// dump's end is given up when the file takes nothing, so the program ends by
// the signal, as Ctrl+C ends a program, and says its dump is cut short.
TEST_F(stalled_fifo, ctrl_c_puts_the_terminal_back_and_ends_the_program) {
    start(terminal_kind::kitty);
    fill();
    tap_and_let_the_writer_stall();
    peer.tap(key::ctrl_c);
    const int status = peer.wait_exit(exit_limit);
    ASSERT_NE(status, -1) << "the program hangs on its dump";
    EXPECT_TRUE(ended_by(status, SIGINT)) << status;
    peer.settle();
    EXPECT_TRUE(same_modes(peer.modes_now(), peer.original_modes()));
    EXPECT_EQ(peer.kitty_flags_stack(), std::vector<int>{});
    EXPECT_NE(peer.transcript().find("safe: " + path + " is cut short: the file took nothing more in time\r\n"),
              std::string::npos)
        << peer.transcript();
}

// While the dump's end is waited for, a second signal ends the program at
// once, by its own default action.
TEST_F(stalled_fifo, a_second_signal_while_the_dump_is_finished_ends_the_program_at_once) {
    start(terminal_kind::silent);
    fill();
    tap_and_let_the_writer_stall();
    kill(peer.program_pid(), SIGTERM);
    std::this_thread::sleep_for(100ms);
    kill(peer.program_pid(), SIGINT);
    const int status = peer.wait_exit(exit_limit);
    ASSERT_NE(status, -1) << "the program hangs on its dump";
    EXPECT_TRUE(ended_by(status, SIGINT)) << status;
    peer.settle();
    EXPECT_TRUE(same_modes(peer.modes_now(), peer.original_modes()));
}

// A reader that goes away fails the next write: the dump stops there, the
// program says so when it ends, and still ends by the signal that ended it,
// not by SIGPIPE.
TEST_F(stalled_fifo, a_write_that_fails_during_the_run_is_told_at_the_end) {
    start(terminal_kind::kitty);
    close(reader);
    reader = -1;
    tap_and_let_the_writer_stall();
    peer.tap(key::ctrl_c);
    const int status = peer.wait_exit(exit_limit);
    ASSERT_NE(status, -1);
    EXPECT_TRUE(ended_by(status, SIGINT)) << status;
    peer.settle();
    EXPECT_NE(peer.transcript().find("safe: " + path + " is cut short: a write failed: Broken pipe\r\n"),
              std::string::npos)
        << peer.transcript();
}

// True once the program holds path open for writing: it is past the open,
// at or before the definitions' first write. (Before its exec, the child
// still holds the test's reader, open for reading only.)
bool holds_open_for_writing(pid_t pid, const std::string& path, std::chrono::milliseconds limit) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd/";
    for (const auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(5ms)) {
        for (int fd = 0; fd < 64; ++fd) {
            const std::string link = folder + std::to_string(fd);
            char target[4096];
            struct stat opened {};
            const ssize_t n = readlink(link.c_str(), target, sizeof target);
            if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == path && lstat(link.c_str(), &opened) == 0 &&
                (opened.st_mode & S_IRUSR) == 0)
                return true;
        }
    }
    return false;
}

// A reader that opened the FIFO and went away while the definitions waited
// for room: the write's error refuses the dump, as /dev/full is refused,
// rather than SIGPIPE ending the program. The pipe is full beforehand, so the
// definitions are still unwritten when the reader leaves.
TEST_F(stalled_fifo, a_reader_gone_before_the_definitions_refuses_the_dump) {
    fill();
    peer_options options;
    options.locale = english_locale;
    options.program = SAFE_BINARY;
    options.arguments = {"--vcd", path};
    options.output_to_pipes = true;
    ASSERT_TRUE(peer.start(options));
    ASSERT_TRUE(holds_open_for_writing(peer.program_pid(), path, start_limit));
    close(reader);
    reader = -1;
    const int status = peer.wait_exit(exit_limit);
    peer.settle();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(peer.standard_error(), "safe: cannot write " + path + ": Broken pipe\n");
    EXPECT_EQ(peer.requests(), std::vector<std::string>{});
    EXPECT_TRUE(same_modes(peer.modes_now(), peer.original_modes()));
}

// A file the user may not replace (another user's, in a folder like /tmp
// where only a file's owner may replace it) is refused and left exactly as
// it was: nothing is truncated before the safe knows it may write.
TEST(recording_refused, leaves_another_users_file_as_it_was) {
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to run the safe as another user";
    const std::string folder = make_scratch_folder();
    ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
    const std::string path = folder + "/shared.vcd";
    const std::string before = "someone else's dump\n";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, before.data(), before.size()), static_cast<ssize_t>(before.size()));
    fchmod(fd, 0666);
    close(fd);

    terminal_peer peer;
    peer_options options;
    options.locale = english_locale;
    options.program = "/usr/bin/setpriv";
    options.arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", SAFE_BINARY, "--vcd", path};
    options.output_to_pipes = true;
    ASSERT_TRUE(peer.start(options));
    const int status = peer.wait_exit(exit_limit);
    peer.settle();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(peer.standard_error(), "safe: cannot write " + path + ": Operation not permitted\n");
    // Said before the terminal is taken, as every file refused is.
    EXPECT_EQ(peer.requests(), std::vector<std::string>{});
    EXPECT_TRUE(same_modes(peer.modes_now(), peer.original_modes()));
    peer.finish();
    EXPECT_EQ(file_text(path), before);
    struct stat file {};
    ASSERT_EQ(stat(path.c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 0777, 0666u);
    EXPECT_EQ(file.st_uid, 0u);
    // Nor is anything left beside it.
    unlink(path.c_str());
    EXPECT_EQ(rmdir(folder.c_str()), 0) << "a file was left in " << folder;
}

// Whoever opened the old file before the run, with its old permissions,
// reads the old file still: the dump, which shows the code, is a new one.
TEST(recording_over_an_existing_file, shows_nothing_new_to_a_reader_of_the_old_one) {
    const std::string folder = make_scratch_folder();
    const std::string path = folder + "/old.vcd";
    const std::string before = "last week's dump\n";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, before.data(), before.size()), static_cast<ssize_t>(before.size()));
    close(fd);
    const int old_reader = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(old_reader, 0);

    terminal_peer peer;
    peer_options options;
    options.program = SAFE_BINARY;
    options.arguments = {"--vcd", path};
    ASSERT_TRUE(peer.start(options));
    ASSERT_TRUE(peer.wait_for_text("    －    [ 開 ]\r", start_limit)) << peer.transcript();
    peer.tap(key::space);
    peer.tap(key::ctrl_c);
    ASSERT_NE(peer.wait_exit(exit_limit), -1);
    peer.finish();

    std::string seen;
    char buffer[4096];
    for (ssize_t n; (n = read(old_reader, buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<std::size_t>(n));
    close(old_reader);
    EXPECT_EQ(seen, before);
    struct stat file {};
    ASSERT_EQ(stat(path.c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    vcd_dump dump;
    std::string why;
    EXPECT_TRUE(read_vcd(file_text(path), dump, why)) << why;
    unlink(path.c_str());
    EXPECT_EQ(rmdir(folder.c_str()), 0) << "a file was left in " << folder;
}

}  // namespace
