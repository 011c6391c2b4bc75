// The safe in a real terminal that sends no key release: xterm on a virtual
// X server whose keyboard repeats as a desktop's does, the space bar pressed
// from outside through the X server, as a person's keyboard would. Every
// duration is read from the safe's own dump; the run is then replayed from
// that dump, which must give the lamp and the lock it gave.
//
// Skipped where Xvfb, xterm, xset or xdotool is missing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/program_run.h"
#include "tests/vcd_reader.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The keyboard's repeat, set on the X server as `xset r rate` does: a first
// repeat 300 ms after the press, then 30 a second.
const std::vector<std::string> repeat_rate = {"r", "rate", "300", "30"};
constexpr char repeat_read_back[] = "auto repeat delay:  300    repeat rate:  30";

constexpr auto start_limit = 10s;
constexpr auto exit_limit = 5s;
// A window for the digit's presses is lit this long, to the millisecond.
constexpr std::int64_t window_ms = 5000 - 1;
// A tap seen by the poll after it lights the lamp this long at least.
constexpr std::int64_t tap_shown_ms = 250;
// A fifth of a second after the second poll.
constexpr auto tap_after_start = 2200ms;
// The lamp goes dark at the poll after the release, which a busy machine
// may run late.
constexpr std::int64_t wake_lateness_ms = 100;

bool on_path(const char* tool) {
    const char* path = std::getenv("PATH");
    std::string rest = path != nullptr ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string folder = rest.substr(0, colon);
        if (access((folder + "/" + tool).c_str(), X_OK) == 0) return true;
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    }
    return false;
}

pid_t spawn(const std::vector<std::string>& command, const posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// Waits up to limit for pid to end; false if it has not.
bool reaped(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(20ms);
    }
}

void stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (!reaped(pid, 5s)) {
        kill(pid, SIGKILL);
        reaped(pid, 5s);
    }
    pid = -1;
}

// The changes of wire that fall within [from_ms, to_ms].
std::vector<vcd_change> between(const std::vector<vcd_change>& changes, std::int64_t from_ms,
                                std::int64_t to_ms) {
    std::vector<vcd_change> inside;
    for (const vcd_change& c : changes)
        if (c.at_ms >= from_ms && c.at_ms <= to_ms) inside.push_back(c);
    return inside;
}

long presses_in(const std::vector<vcd_change>& button) {
    return std::count_if(button.begin(), button.end(), [](const vcd_change& c) { return c.value; });
}

// The lamp's lit stretches of a digit's window, as [lit, dark] pairs of
// indexes into lamp.
std::vector<std::size_t> windows_of(const std::vector<vcd_change>& lamp) {
    std::vector<std::size_t> lit;
    for (std::size_t i = 0; i + 1 < lamp.size(); ++i)
        if (lamp[i].value && !lamp[i + 1].value && lamp[i + 1].at_ms - lamp[i].at_ms >= window_ms)
            lit.push_back(i);
    return lit;
}

class in_xterm : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xterm", "xset", "xdotool"})
            if (!on_path(tool)) GTEST_SKIP() << tool << " is not installed";
        folder = make_scratch_folder();
        dump_path = folder + "/run.vcd";
        ASSERT_NO_FATAL_FAILURE(start_x_server());
        ASSERT_NO_FATAL_FAILURE(set_repeat());
        xterm = spawn({"xterm", "-geometry", "80x24+0+0", "-e", SAFE_BINARY, "--lang", "en", "--vcd",
                       dump_path});
        ASSERT_GT(xterm, 0);
        ASSERT_NO_FATAL_FAILURE(focus_xterm());
        // The start screen is drawn once the terminal has answered the
        // queries; the dump's file has its head from the start.
        const auto end = std::chrono::steady_clock::now() + start_limit;
        while (file_text(dump_path).find("$enddefinitions") == std::string::npos) {
            ASSERT_LT(std::chrono::steady_clock::now(), end) << "the safe did not start";
            std::this_thread::sleep_for(50ms);
        }
        started = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(1500ms);
    }

    void TearDown() override {
        stop(xterm);
        stop(x_server);
        if (!dump_path.empty()) unlink(dump_path.c_str());
        if (!folder.empty()) rmdir(folder.c_str());
    }

    // An X server of its own, on the first display free, which it names. It
    // must not reset when its last client leaves, which would forget the
    // keyboard's repeat.
    void start_x_server() {
        int pipe_ends[2];
        ASSERT_EQ(pipe(pipe_ends), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        x_server = spawn({"Xvfb", "-displayfd", std::to_string(pipe_ends[1]), "-screen", "0", "800x600x24",
                          "-nolisten", "tcp", "-noreset"},
                         &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(pipe_ends[1]);
        ASSERT_GT(x_server, 0);
        std::string number;
        struct pollfd p {pipe_ends[0], POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, 10'000) == 1 && read(pipe_ends[0], &c, 1) == 1 && c != '\n') number += c;
        close(pipe_ends[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb named no display";
        setenv("DISPLAY", (":" + number).c_str(), 1);
    }

    // Set until it reads back, in case a server just started does not take
    // it yet.
    static void set_repeat() {
        std::vector<std::string> rate = {"xset"};
        rate.insert(rate.end(), repeat_rate.begin(), repeat_rate.end());
        for (int attempt = 0; attempt < 50; ++attempt) {
            ASSERT_EQ(x({"xset", "r", "on"}), 0);
            ASSERT_EQ(x(rate), 0);
            if (run_program("/usr/bin/env", {"xset", "q"}).out.find(repeat_read_back) != std::string::npos)
                return;
            std::this_thread::sleep_for(100ms);
        }
        FAIL() << "the X server keeps its own repeat";
    }

    // The keys go to the window with the focus. A window found but not yet
    // shown cannot take it.
    static void focus_xterm() {
        const auto end = std::chrono::steady_clock::now() + start_limit;
        while (x({"xdotool", "search", "--sync", "--class", "xterm", "windowfocus"}) != 0) {
            ASSERT_LT(std::chrono::steady_clock::now(), end) << "xterm did not take the focus";
            std::this_thread::sleep_for(100ms);
        }
    }

    static int x(const std::vector<std::string>& command) {
        return run_program("/usr/bin/env", command).exit_status;
    }

    // Types keys as xdotool's commands say, in one go so that their timing
    // is the X server's alone.
    static void type(const std::vector<std::string>& commands) {
        std::vector<std::string> all = {"xdotool"};
        all.insert(all.end(), commands.begin(), commands.end());
        ASSERT_EQ(x(all), 0);
    }

    // Ends the safe by Ctrl+C, typed, and reads its dump.
    vcd_dump interrupt_and_read_dump() {
        type({"key", "ctrl+c"});
        EXPECT_TRUE(reaped(xterm, exit_limit)) << "the safe did not end";
        xterm = -1;
        vcd_dump dump;
        std::string why;
        EXPECT_TRUE(read_vcd(file_text(dump_path), dump, why)) << why;
        return dump;
    }

    // The dump's presses played again give the lamp and the lock it shows:
    // what it records is what the safe did with those presses.
    void expect_replayed_alike() const {
        const program_run replay = run_program(SAFE_BINARY, {"--play", dump_path});
        EXPECT_EQ(replay.exit_status, 0) << replay.err;
    }

    std::string folder;
    std::string dump_path;
    pid_t x_server = -1;
    pid_t xterm = -1;
    // About when the start screen was drawn, which the idle safe's polls
    // follow a second apart.
    std::chrono::steady_clock::time_point started;
};

// A hold lights the lamp until it is let go, through the silence before the
// first repeat, and is one press; then, in the first digit's window, nine
// taps 150 ms apart count nine, and in the second's a hold of two seconds
// counts one. The times leave the windows most of a second to spare.
TEST_F(in_xterm, a_hold_is_one_press_lit_throughout_and_fast_taps_count_each) {
    type({"keydown", "space", "sleep", "1.5", "keyup", "space", "sleep", "3.9", "key", "--delay", "150",
          "space", "space", "space", "space", "space", "space", "space", "space", "space", "sleep",
          "6.9", "keydown", "space", "sleep", "2", "keyup", "space"});
    std::this_thread::sleep_for(2500ms);
    const vcd_dump dump = interrupt_and_read_dump();
    const std::vector<vcd_change> lamp = changes_of(dump, "lamp");
    const std::vector<vcd_change> button = changes_of(dump, "button");
    const std::string whole = file_text(dump_path);
    ASSERT_GE(button.size(), 2u) << whole;
    ASSERT_GE(lamp.size(), 2u) << whole;

    // The hold: the lamp lit by a poll while the key is down, dark when it
    // is let go, and the key down all along.
    ASSERT_TRUE(button[0].value);
    ASSERT_FALSE(button[1].value);
    EXPECT_GE(button[1].at_ms - button[0].at_ms, 1400) << "let go before the hold ended\n" << whole;
    EXPECT_TRUE(lamp[0].value);
    EXPECT_GT(lamp[0].at_ms, button[0].at_ms);
    EXPECT_LT(lamp[0].at_ms, button[1].at_ms) << "lit only after the key was up\n" << whole;
    EXPECT_GE(lamp[1].at_ms, button[1].at_ms);
    EXPECT_LE(lamp[1].at_ms - button[1].at_ms, wake_lateness_ms) << whole;
    std::cout << "hold: down " << button[1].at_ms - button[0].at_ms << " ms for a hold of 1500 ms\n";

    const std::vector<std::size_t> windows = windows_of(lamp);
    ASSERT_GE(windows.size(), 2u) << whole;
    const std::vector<vcd_change> units =
        between(button, lamp[windows[0]].at_ms, lamp[windows[0] + 1].at_ms);
    EXPECT_EQ(presses_in(units), 9) << whole;
    const std::vector<vcd_change> tens =
        between(button, lamp[windows[1]].at_ms, lamp[windows[1] + 1].at_ms);
    EXPECT_EQ(presses_in(tens), 1) << whole;
    ASSERT_EQ(tens.size(), 2u) << whole;
    EXPECT_GE(tens[1].at_ms - tens[0].at_ms, 1900) << whole;
    std::cout << "second hold: down " << tens[1].at_ms - tens[0].at_ms << " ms for a hold of 2000 ms\n";
    // Nothing but these between the hold and the second window's end.
    EXPECT_EQ(presses_in(between(button, button[1].at_ms, lamp[windows[1] + 1].at_ms)), 10) << whole;
    expect_replayed_alike();
}

// A tap from the idle safe, seen by the next poll, keeps the lamp lit long
// enough to see before the entry begins. Typed just after a poll, the tap
// is long over by the next.
TEST_F(in_xterm, a_tap_lights_the_lamp_long_enough_to_see) {
    std::this_thread::sleep_until(started + tap_after_start);
    type({"key", "space"});
    std::this_thread::sleep_for(2500ms);
    const vcd_dump dump = interrupt_and_read_dump();
    const std::vector<vcd_change> lamp = changes_of(dump, "lamp");
    const std::vector<vcd_change> button = changes_of(dump, "button");
    const std::string whole = file_text(dump_path);
    ASSERT_EQ(button.size(), 2u) << "one press\n" << whole;
    ASSERT_GE(lamp.size(), 2u) << whole;
    EXPECT_TRUE(lamp[0].value);
    EXPECT_GE(lamp[1].at_ms - lamp[0].at_ms, tap_shown_ms) << whole;
    EXPECT_GE(lamp[1].at_ms, button[1].at_ms);
    EXPECT_LE(lamp[1].at_ms - button[1].at_ms, wake_lateness_ms) << whole;
    std::cout << "tap: lamp lit " << lamp[1].at_ms - lamp[0].at_ms << " ms, from a poll "
              << lamp[0].at_ms - button[0].at_ms << " ms after the tap\n";
    expect_replayed_alike();
}

}  // namespace
