// safe-explore as a command: what its command line refuses, where its
// scenarios go, that its children end with it, and its progress line.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "explore/out_folder.h"
#include "tests/program_run.h"
#include "tests/pty.h"

namespace {

using namespace std::chrono_literals;

program_run explore(const std::vector<std::string>& arguments) { return run_program(SAFE_EXPLORE, arguments); }

void write_text(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// `lstat` looks at the link itself rather than what it points to, so a symbolic link is reported
// here even when its target is missing.
bool is_link(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Because `lstat` does not follow links, a link to a regular file gives false here: only a real
// file counts.
bool is_file(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Scratch paths, made before the table is read.
struct paths {
    // Members are initialised in declaration order, so the folder exists before the three paths
    // below are built from it.
    std::string dir = make_scratch_folder();
    std::string file = dir + "/a-file";
    std::string dangling = dir + "/dangling";
    std::string linked_dir = dir + "/linked";
    // Builds three things to refuse or accept: an empty regular file, a link to a name never
    // created (so it dangles), and a link back to the folder itself.
    paths() {
        write_text(file, "");
        symlink((dir + "/nowhere").c_str(), dangling.c_str());
        symlink(dir.c_str(), linked_dir.c_str());
    }
};

// Each row gives the arguments, the exit status expected (2 for a refusal, 0 for a run) and a
// piece of standard error; rows that run give "", which `find` always finds at 0, so their error
// check always passes.
TEST(explore_command, refuses_what_it_cannot_do_and_runs_what_it_can) {
    const paths p;
    struct row {
        std::vector<std::string> arguments;
        int status;
        const char* says;  // on standard error, for a refusal
    };
    const row rows[] = {
        {{"--seconds", "inf"}, 2, "--seconds"},
        {{"--seconds", "nan"}, 2, "--seconds"},
        {{"--seconds", "1e400"}, 2, "--seconds"},
        {{"--seconds", "0.0001"}, 2, "--seconds"},
        {{"--seconds", "1e-300"}, 2, "--seconds"},
        {{"--seconds", "0"}, 2, "--seconds"},
        {{"--seconds", "-5"}, 2, "--seconds"},
        {{"--seconds", "0x10"}, 2, "--seconds"},
        {{"--seconds", " 5"}, 2, "--seconds"},
        {{"--exhaustive", "--seconds", "5"}, 2, "--seconds does not apply to --exhaustive"},
        {{"--exhaustive", "--people", "5"}, 2, "--people does not apply to --exhaustive"},
        {{"--seed", "4", "--exhaustive"}, 2, "--seed does not apply to --exhaustive"},
        {{"--exhaustive", "--shard", "1/2"}, 2, "--shard does not apply to --exhaustive"},
        {{"--boundaries", "--seconds", "5"}, 2, "--seconds does not apply to --boundaries"},
        {{"--exhaustive", "--boundaries"}, 2, "two campaigns"},
        {{"--scenario-of", "3", "--people", "9"}, 2, "--people does not apply to --scenario-of"},
        {{"--scenario-of", "3", "--jobs", "2"}, 2, "--jobs does not apply to --scenario-of"},
        {{"--scenario-of", "3", "--exhaustive"}, 2, "--scenario-of"},
        {{"--jobs", "0"}, 2, "--jobs"},
        {{"--out", p.file}, 2, "Not a directory"},
        {{"--out", p.file + "/below"}, 2, "Not a directory"},
        {{"--out", p.dir + "/no/such"}, 2, "No such file or directory"},
        {{"--out", p.dangling}, 2, "No such file or directory"},
        {{"--out", ""}, 2, "--out"},
        {{"--people", "2", "--seconds", "0.001", "--out", p.dir}, 0, ""},
        {{"--people", "2", "--out", p.linked_dir}, 0, ""},
        {{"--scenario-of", "3", "--out", p.dir}, 0, ""},
        {{"--boundaries", "--jobs", "2", "--out", p.dir}, 0, ""},
    };
    for (const row& r : rows) {
        std::string line;
        // Quotes each argument so that failure messages show empty or space-led arguments such as
        // " 5" and "" as they were passed.
        for (const std::string& a : r.arguments) line += "'" + a + "' ";
        const program_run run = explore(r.arguments);
        EXPECT_EQ(run.exit_status, r.status) << line << "\n" << run.err;
        EXPECT_NE(run.err.find(r.says), std::string::npos) << line << "\n" << run.err;
        // A refusal must write nothing to standard output, only its reason to standard error.
        if (r.status == 2) {
            EXPECT_EQ(run.out, "") << line;
        }
    }
}

TEST(explore_command, makes_a_missing_out_folder_before_it_plays) {
    // Only the last part of this path is missing; its parent is a fresh scratch folder, so the
    // program has to create just one folder.
    const std::string out = make_scratch_folder() + "/failures";
    const program_run run = explore({"--people", "1", "--out", out});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    struct stat st {};
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// A link left where a scenario goes, pointing at a file of someone else's:
// the scenario replaces the link, and the file is untouched.
TEST(explore_command, replaces_a_link_at_the_scenarios_name_rather_than_write_through_it) {
    const std::string dir = make_scratch_folder();
    const std::string victim = dir + "/precious";
    const std::string out = dir + "/out";
    ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
    write_text(victim, "keep me\n");
    const std::string name = out + "/explore_seed_3.scenario";
    // The link sits at the exact name the scenario for seed 3 is written under, so writing through
    // it would overwrite the file it points to.
    ASSERT_EQ(symlink(victim.c_str(), name.c_str()), 0);

    const program_run run = explore({"--scenario-of", "3", "--out", out});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(file_text(victim), "keep me\n");
    EXPECT_FALSE(is_link(name));
    EXPECT_TRUE(is_file(name));
    // The scenario is expected to carry the command line that reproduces it.
    EXPECT_NE(file_text(name).find("safe-explore --scenario-of 3"), std::string::npos);
    // Nothing of the writing is left behind: only the scenario.
    std::vector<std::string> names;
    // Lists the folder, skipping "." and "..": exactly one name must remain, so no temporary file
    // of the writing survives.
    DIR* d = opendir(out.c_str());
    ASSERT_NE(d, nullptr);
    while (const dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
    EXPECT_EQ(names, std::vector<std::string>{"explore_seed_3.scenario"});
}

TEST(explore_command, a_scenario_whose_folder_vanished_goes_to_the_temporary_folder) {
    const std::string dir = make_scratch_folder();
    const std::string gone = dir + "/gone";
    const std::string elsewhere = dir + "/tmp";
    ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    // `prepare_out_folder` returns "" when the folder is fit; the folder is then removed so that
    // `write_whole_file` finds it gone.
    ASSERT_EQ(prepare_out_folder(gone), "");
    ASSERT_EQ(rmdir(gone.c_str()), 0);
    const char* before = std::getenv("TMPDIR");
    // The value is copied into a string because a later `setenv` may overwrite the storage
    // `getenv` returned.
    const std::string kept = before != nullptr ? before : "";
    setenv("TMPDIR", elsewhere.c_str(), 1);

    const written w = write_whole_file(gone, "explore-seed-9.scenario", "# a scenario\n");

    // TMPDIR is put back before any check, so a failing expectation cannot leave it changed for
    // later tests.
    if (before != nullptr) {
        setenv("TMPDIR", kept.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    EXPECT_EQ(w.path, elsewhere + "/explore-seed-9.scenario");
    EXPECT_EQ(file_text(w.path), "# a scenario\n");
    // The note has to name both the vanished folder and where the scenario went instead.
    EXPECT_NE(w.note.find(gone), std::string::npos) << w.note;
    EXPECT_NE(w.note.find(w.path), std::string::npos) << w.note;
}

// --- children ---------------------------------------------------------------

std::vector<pid_t> children_of(pid_t parent) {
    std::vector<pid_t> out;
    DIR* d = opendir("/proc");
    if (d == nullptr) return out;
    while (const dirent* e = readdir(d)) {
        // Non-numeric entries of /proc, such as "self", give 0 from `atoi` and are skipped.
        const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The command name in parentheses may itself hold spaces or ')', so parsing starts after
        // the last ')'. For example, "1234 (safe-explore) S 1200 ..." gives state 'S' and parent
        // 1200.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == parent) out.push_back(pid);
    }
    closedir(d);
    return out;
}

// Gone, or a zombie left for a parent that is no more.
bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // A stat file that cannot be read means the process is gone.
    if (!std::getline(stat, line)) return true;
    const std::size_t close = line.rfind(')');
    // The state letter sits two characters after the last ')', past the space, and 'Z' is a
    // zombie.
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

TEST(explore_command, its_children_end_when_it_is_ended_by_any_signal) {
    const std::string out = make_scratch_folder();
    // SIGKILL cannot be caught, so in that case the children have to end without any help from the
    // program's own handler.
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGKILL}) {
        const pid_t parent = fork();
        if (parent == 0) {
            const rlimit no_core{0, 0};  // SIGQUIT would leave a core of each
            setrlimit(RLIMIT_CORE, &no_core);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            // 120 seconds and two jobs keep the program running, with two children, long enough to
            // be signalled.
            execl(SAFE_EXPLORE, "safe-explore", "--seconds", "120", "--jobs", "2", "--out", out.c_str(),
                  static_cast<char*>(nullptr));
            // Reached only if `execl` fails; `_exit` leaves without running the forked copy's exit
            // handlers.
            _exit(127);
        }
        ASSERT_GT(parent, 0);
        std::vector<pid_t> kids;
        // Waits up to 200 × 50 ms = 10 s for both children to appear.
        for (int i = 0; i < 200 && kids.size() < 2; ++i) {
            std::this_thread::sleep_for(50ms);
            kids = children_of(parent);
        }
        ASSERT_EQ(kids.size(), 2u) << strsignal(sig);
        kill(parent, sig);
        int status = 0;
        ASSERT_EQ(waitpid(parent, &status, 0), parent);
        // The program must end by the very signal sent, not exit normally after it.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << strsignal(sig) << " status " << status;
        for (const pid_t kid : kids) {
            bool gone = ended(kid);
            // Each child gets up to 10 s; any still running afterwards is killed so it does not
            // outlive the test.
            for (int i = 0; i < 200 && !gone; ++i) {
                std::this_thread::sleep_for(50ms);
                gone = ended(kid);
            }
            EXPECT_TRUE(gone) << strsignal(sig) << ": child " << kid << " still runs";
            if (!gone) kill(kid, SIGKILL);
        }
    }
}

// --- progress -----------------------------------------------------------------

TEST(explore_command, shows_its_progress_on_a_terminal_on_one_line) {
    pty_program program;
    pty_launch launch;
    launch.program = SAFE_EXPLORE;
    // Run on a pseudo-terminal, so the program's output is a terminal and its progress line is
    // shown.
    launch.argv = {"safe-explore", "--seconds", "3", "--jobs", "2", "--out", make_scratch_folder()};
    launch.environment = environment_without({});
    ASSERT_TRUE(program.start(launch));
    std::string screen;
    const auto until = pty_clock::now() + 60s;
    // The report's last line ends the reading: the harness holds the
    // terminal open, so it never hangs up.
    while (pty_clock::now() < until && screen.find("people a second\r\n") == std::string::npos) {
        pollfd p{program.master(), POLLIN, 0};
        // A 100 ms wait lets the loop check its deadline even when nothing arrives; a read of 0 or
        // an error stops the reading.
        if (poll(&p, 1, 100) <= 0) continue;
        char bytes[4096];
        const ssize_t n = read(program.master(), bytes, sizeof bytes);
        if (n <= 0) break;
        screen.append(bytes, static_cast<std::size_t>(n));
    }
    const int status = program.wait_exit(10s);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen;
    // Each showing rewrites the line from its start and clears what is left of it.
    const std::size_t first = screen.find("\r");
    ASSERT_NE(first, std::string::npos) << screen;
    const std::size_t shown = screen.find(" people, 0 failed, ", first);
    ASSERT_NE(shown, std::string::npos) << screen;
    // "\033[K" erases from the cursor to the end of the line, clearing what a longer earlier
    // showing left behind.
    EXPECT_NE(screen.find(" s left\033[K", shown), std::string::npos) << screen;
    // The terminal turns each "\n" into "\r\n", so the first newline must sit one character past
    // "people reached:": no progress showing before it ended its line.
    EXPECT_EQ(screen.find('\n'), screen.find("people reached:") + std::string("people reached:").size() + 1)
        << "the line is rewritten in place, never ended: " << screen;
    // Cleared before the report.
    EXPECT_NE(screen.find("\r\033[K"), std::string::npos) << screen;
}

TEST(explore_command, stays_quiet_into_a_file_or_a_pipe_until_the_end) {
    // Standard output here is a pipe, not a terminal, so no progress line is expected.
    const program_run run = explore({"--seconds", "2", "--jobs", "2", "--out", make_scratch_folder()});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    // No carriage return at all may appear, and the report's lines end in a plain "\n".
    EXPECT_EQ(run.out.find('\r'), std::string::npos);
    EXPECT_NE(run.out.find(" people reached:\n"), std::string::npos) << run.out;
}

}  // namespace
