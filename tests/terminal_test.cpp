// The real program on a pseudo-terminal: this test plays the terminal, types
// on it, signals the program and checks that the terminal is left as found.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/pty.h"

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

constexpr const char* status_open_dark = "    －    [ 開 ]\r";
// The lamp lit on the status line; a lone "●" also appears where the program
// measures how wide the terminal draws it.
constexpr const char* lamp_lit = "    ●";

class terminal : public ::testing::Test {
  protected:
    // Starts build/safe with the pseudo-terminal as its controlling terminal;
    // standard error goes there too, whatever standard output does.
    void start(stream_to out = stream_to::terminal, const char* stdin_path = nullptr,
               const char* locale = "C.UTF-8", std::vector<std::string> arguments = {}) {
        pty_launch launch;
        launch.program = SAFE_BINARY;
        launch.argv = {"safe"};
        launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
        launch.environment = environment_without({"LC_ALL", "LANGUAGE", "LC_MESSAGES", "LANG"});
        launch.environment.push_back(std::string("LC_ALL=") + locale);
        launch.stdin_path = stdin_path;
        launch.out = out;
        launch.columns = columns;
        launch.rows = columns > 0 ? 24 : 0;
        ASSERT_TRUE(program.start(launch));
    }

    // Reads what the program wrote to fd until `text` has appeared or the time
    // is up. Returns whether it appeared.
    bool wait_for(int fd, std::string& into, const std::string& text,
                  clock_type::duration limit = 3s) {
        const auto until = clock_type::now() + limit;
        while (into.find(text) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - clock_type::now());
            if (left.count() <= 0) return false;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char bytes[4096];
            const ssize_t n = read(fd, bytes, sizeof bytes);
            if (n <= 0) return false;
            into.append(bytes, static_cast<std::size_t>(n));
        }
        return true;
    }
    bool screen_shows(const std::string& text, clock_type::duration limit = 3s) {
        return wait_for(program.master(), screen, text, limit);
    }

    void type(const std::string& keys) const {
        ASSERT_EQ(write(program.master(), keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // Waits for the program to end; the raw status from waitpid, or -1.
    int wait_exit(clock_type::duration limit = 3s) { return program.wait_exit(limit); }

    // Stops the program as Ctrl+Z would. SIGSTOP rather than SIGTSTP: the
    // program leads its own session, so its group is orphaned and the kernel
    // drops a SIGTSTP sent to it; what follows the stop is the same.
    bool stop() const {
        kill(program.program_pid(), SIGSTOP);
        int status = 0;
        return waitpid(program.program_pid(), &status, WUNTRACED) == program.program_pid() &&
               WIFSTOPPED(status);
    }

    termios terminal_now() const { return program.modes_now(); }

    pty_program program;
    std::string screen;
    unsigned short columns = 0;  // the terminal's width; 0: not set
};

TEST_F(terminal, shows_the_guide_the_header_and_the_open_lock_without_echoing_keys) {
    start();
    ASSERT_TRUE(screen_shows(status_open_dark));
    EXPECT_NE(screen.find("☆   金   庫"), std::string::npos);
    // The driver turns each line feed into CR LF, as the text mode did.
    EXPECT_NE(screen.find("\r\n\r\n  ランプ    鍵\r\n"), std::string::npos);
    EXPECT_EQ(screen.substr(screen.size() - 2 * std::strlen(status_open_dark)),
              std::string("    －     [閉] \r") + status_open_dark);

    const termios taken = terminal_now();
    EXPECT_EQ(taken.c_lflag & (ECHO | ICANON), 0u);
    EXPECT_NE(taken.c_lflag & ISIG, 0u);

    type("abc");
    EXPECT_FALSE(screen_shows("abc", 300ms));
}

TEST_F(terminal, a_space_lights_the_lamp_at_the_next_poll) {
    start();
    ASSERT_TRUE(screen_shows(status_open_dark));
    type(" ");
    EXPECT_TRUE(screen_shows(lamp_lit, 2s));
}

// A terminal narrower than the status line's 16 columns gets a line that fits,
// the same width lit and dark, so that every rewrite stays on its row.
struct narrow_case {
    const char* name;
    unsigned short columns;
    const char* dark;  // the status line, lamp dark and lock open
    const char* lit;   // lamp lit (one column here, padded to two)
    friend void PrintTo(const narrow_case& c, std::ostream* os) { *os << c.name; }
};

class narrow_terminal : public terminal, public ::testing::WithParamInterface<narrow_case> {};

TEST_P(narrow_terminal, gets_a_status_line_that_fits) {
    const narrow_case& c = GetParam();
    columns = c.columns;
    start();
    ASSERT_TRUE(screen_shows(c.dark));
    type(" ");
    ASSERT_TRUE(screen_shows(std::string(c.dark) + c.lit, 2s));
    if (c.columns < 16) {
        EXPECT_EQ(screen.find(status_open_dark), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    widths, narrow_terminal,
    ::testing::Values(narrow_case{"wide_enough", 16, "    －    [ 開 ]\r", "    ●     [ 開 ]\r"},
                      narrow_case{"two_short", 14, "  －    [ 開 ]\r", "  ●     [ 開 ]\r"},
                      narrow_case{"no_leading_spaces", 12, "－    [ 開 ]\r", "●     [ 開 ]\r"},
                      narrow_case{"gap_of_two", 10, "－  [ 開 ]\r", "●   [ 開 ]\r"},
                      narrow_case{"narrowest", 9, "－ [ 開 ]\r", "●  [ 開 ]\r"},
                      // Narrower still, the line stays as at nine, lit as wide as dark.
                      narrow_case{"narrower_than_the_narrowest", 8, "－ [ 開 ]\r", "●  [ 開 ]\r"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(terminal, takes_no_other_key_for_the_button) {
    start();
    ASSERT_TRUE(screen_shows(status_open_dark));
    type("abc\r\t\x1b[A\x1bOP0123456789\x7f");
    EXPECT_FALSE(screen_shows(lamp_lit, 1500ms));
}

TEST_F(terminal, writes_code_page_932_in_a_shift_jis_locale) {
    const locale_t sjis = newlocale(LC_CTYPE_MASK, "ja_JP.SJIS", static_cast<locale_t>(0));
    if (sjis == static_cast<locale_t>(0))
        GTEST_SKIP() << "no ja_JP.SJIS locale on this machine (localedef -f SHIFT_JIS -i ja_JP ja_JP.SJIS)";
    freelocale(sjis);
    start(stream_to::terminal, nullptr, "ja_JP.SJIS");
    EXPECT_TRUE(screen_shows("    \x81\x7c     [\x95\xc2] \r    \x81\x7c    [ \x8a\x4a ]\r"));
}

// The locale names English; it need not be installed, since only its name
// chooses the language.
TEST_F(terminal, shows_the_english_panel_in_an_english_locale) {
    start(stream_to::terminal, nullptr, "en_US.UTF-8");
    EXPECT_TRUE(screen_shows("   Lamp    Lock\r\n    --    CLOSED\r    --     OPEN \r"));
    type(" ");
    EXPECT_TRUE(screen_shows("    ON     OPEN \r", 2s));
}

TEST_F(terminal, takes_the_language_from_lang_over_the_locale) {
    start(stream_to::terminal, nullptr, "en_US.UTF-8", {"--lang", "ja"});
    EXPECT_TRUE(screen_shows(status_open_dark));
}

TEST_F(terminal, writes_english_in_a_shift_jis_locale_as_plain_ascii) {
    const locale_t sjis = newlocale(LC_CTYPE_MASK, "ja_JP.SJIS", static_cast<locale_t>(0));
    if (sjis == static_cast<locale_t>(0))
        GTEST_SKIP() << "no ja_JP.SJIS locale on this machine (localedef -f SHIFT_JIS -i ja_JP ja_JP.SJIS)";
    freelocale(sjis);
    start(stream_to::terminal, nullptr, "ja_JP.SJIS", {"--lang=en"});
    ASSERT_TRUE(screen_shows("    --     OPEN \r"));
    for (const char c : screen) EXPECT_LT(static_cast<unsigned char>(c), 0x80u);
}

// A locale's codeset other than UTF-8 and Shift-JIS: the texts converted to
// it where it holds them, else a refusal, worded so that the terminal shows
// it, before the terminal is taken. The locales are made where the sources
// are at hand (.ci/run); a case whose locale is missing skips itself.
struct legacy_case {
    const char* name;
    const char* locale;
    std::vector<std::string> arguments;
    std::string shown;  // what the screen shows, in the locale's bytes
    int status;         // -1: still running
    friend void PrintTo(const legacy_case& c, std::ostream* os) { *os << c.name; }
};

class legacy_locale : public terminal, public ::testing::WithParamInterface<legacy_case> {};

TEST_P(legacy_locale, gets_its_codeset_or_a_refusal) {
    const locale_t installed = newlocale(LC_CTYPE_MASK, GetParam().locale, static_cast<locale_t>(0));
    if (installed == static_cast<locale_t>(0))
        GTEST_SKIP() << "no " << GetParam().locale << " locale on this machine (localedef, as .ci/run makes it)";
    freelocale(installed);
    start(stream_to::terminal, nullptr, GetParam().locale, GetParam().arguments);
    EXPECT_TRUE(screen_shows(GetParam().shown)) << screen;
    if (GetParam().status < 0) return;
    const int status = wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), GetParam().status);
    EXPECT_TRUE(same_modes(terminal_now(), program.original_modes()));
}

INSTANTIATE_TEST_SUITE_P(
    codesets, legacy_locale,
    ::testing::Values(
        // "－" and "開" in EUC-JP, the lamp two columns as its two bytes.
        legacy_case{"euc_jp_japanese", "ja_JP.EUC-JP", {}, "    \xa1\xdd    [ \xb3\xab ]\r", -1},
        legacy_case{"euc_jp_refusal_in_japanese", "ja_JP.EUC-JP", {"--bogus"},
                    "safe: \xc3\xce\xa4\xe9\xa4\xca\xa4\xa4", 2},
        legacy_case{"latin_1_english", "en_US.ISO-8859-1", {}, "    --     OPEN \r", -1},
        legacy_case{"latin_1_japanese_is_refused_in_english", "en_US.ISO-8859-1", {"--lang", "ja"},
                    "safe: this terminal's encoding cannot show the safe's texts", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(terminal, refuses_a_language_not_built_in_before_taking_the_terminal) {
    start(stream_to::terminal, nullptr, "en_US.UTF-8", {"--lang", "fr"});
    const int status = wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_TRUE(screen_shows("safe: --lang takes a language built in (en, ja), not 'fr'"));
    EXPECT_TRUE(same_modes(terminal_now(), program.original_modes()));
}

TEST_F(terminal, takes_the_terminal_again_after_a_stop_and_continue) {
    start();
    ASSERT_TRUE(screen_shows(status_open_dark));
    ASSERT_TRUE(stop());
    // What a shell does when a job stops: its own modes back on the terminal.
    ASSERT_TRUE(program.set_modes(program.original_modes()));
    kill(program.program_pid(), SIGCONT);
    usleep(200'000);
    EXPECT_EQ(terminal_now().c_lflag & (ECHO | ICANON), 0u);
    type(" ");
    EXPECT_TRUE(screen_shows(lamp_lit, 2s));
}

// What a shell does to a stopped job when it exits: SIGHUP, then SIGCONT.
TEST_F(terminal, restores_the_terminal_when_hung_up_while_stopped) {
    start();
    ASSERT_TRUE(screen_shows(status_open_dark));
    ASSERT_TRUE(stop());
    kill(program.program_pid(), SIGHUP);
    kill(program.program_pid(), SIGCONT);
    const int status = wait_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGHUP);
    EXPECT_TRUE(same_modes(terminal_now(), program.original_modes()));
}

TEST_F(terminal, reads_the_button_from_the_terminal_not_from_standard_input) {
    char path[] = "/tmp/safe-stdin-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string spaces(4096, ' ');
    ASSERT_EQ(write(fd, spaces.data(), spaces.size()), static_cast<ssize_t>(spaces.size()));
    close(fd);
    start(stream_to::terminal, path);
    ASSERT_TRUE(screen_shows(status_open_dark));
    EXPECT_FALSE(screen_shows(lamp_lit, 1500ms));
    type(" ");
    EXPECT_TRUE(screen_shows(lamp_lit, 2s));
    unlink(path);
}

TEST_F(terminal, writes_to_a_pipe_in_blocks_of_512_bytes) {
    start(stream_to::pipe);
    std::string piped;
    ASSERT_TRUE(wait_for(program.output(), piped, "ランプ"));
    wait_for(program.output(), piped, "never written", 300ms);
    EXPECT_EQ(piped.size() % 512, 0u);
    EXPECT_GE(piped.size(), 1024u);
}

struct way_out {
    const char* name;
    int signal_number;
    const char* keys;  // typed on the terminal instead of a kill, when set
    friend void PrintTo(const way_out& c, std::ostream* os) { *os << c.name; }
};

class leaving : public terminal, public ::testing::WithParamInterface<way_out> {};

TEST_P(leaving, restores_the_terminal_and_dies_of_the_signal) {
    const way_out w = GetParam();
    // A crash's signal would leave a core behind; the program inherits this.
    const rlimit no_core{0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);
    start();
    ASSERT_TRUE(screen_shows(status_open_dark));
    ASSERT_FALSE(same_modes(terminal_now(), program.original_modes()));
    if (w.keys != nullptr) {
        type(w.keys);
    } else {
        kill(program.program_pid(), w.signal_number);
    }
    const int status = wait_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), w.signal_number);
    EXPECT_TRUE(same_modes(terminal_now(), program.original_modes()));
}

// Every signal whose default action ends the process, a crash's included.
INSTANTIATE_TEST_SUITE_P(
    ways, leaving,
    ::testing::Values(way_out{"sigint", SIGINT, nullptr}, way_out{"sigterm", SIGTERM, nullptr},
                      way_out{"sighup", SIGHUP, nullptr}, way_out{"sigquit", SIGQUIT, nullptr},
                      way_out{"ctrl_c", SIGINT, "\x03"}, way_out{"ctrl_backslash", SIGQUIT, "\x1c"},
                      way_out{"sigsegv", SIGSEGV, nullptr}, way_out{"sigbus", SIGBUS, nullptr},
                      way_out{"sigfpe", SIGFPE, nullptr}, way_out{"sigill", SIGILL, nullptr},
                      way_out{"sigabrt", SIGABRT, nullptr}, way_out{"sigtrap", SIGTRAP, nullptr},
                      way_out{"sigsys", SIGSYS, nullptr}, way_out{"sigusr1", SIGUSR1, nullptr},
                      way_out{"sigusr2", SIGUSR2, nullptr}, way_out{"sigalrm", SIGALRM, nullptr},
                      way_out{"sigxcpu", SIGXCPU, nullptr}, way_out{"sigxfsz", SIGXFSZ, nullptr},
                      way_out{"sigvtalrm", SIGVTALRM, nullptr}, way_out{"sigprof", SIGPROF, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(terminal, restores_the_terminal_when_its_output_pipe_is_closed) {
    start(stream_to::closed_pipe);
    const int status = wait_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
    EXPECT_TRUE(same_modes(terminal_now(), program.original_modes()));
}

TEST(no_terminal, says_so_in_one_line_and_exits_with_status_1) {
    char english_locale[] = "LC_ALL=en_US.UTF-8";
    char* const english[] = {english_locale, nullptr};
    int err_pipe[2];
    ASSERT_EQ(pipe(err_pipe), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setsid();  // a new session has no controlling terminal
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        close(err_pipe[0]);
        // In English, the language the case words the message in.
        execle(SAFE_BINARY, "safe", static_cast<char*>(nullptr), english);
        _exit(127);
    }
    close(err_pipe[1]);
    std::string said;
    char bytes[512];
    for (ssize_t n; (n = read(err_pipe[0], bytes, sizeof bytes)) > 0;)
        said.append(bytes, static_cast<std::size_t>(n));
    close(err_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(said.find("terminal"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

}  // namespace
