// The real program on a pseudo-terminal: this test plays the terminal, types
// on it, signals the program and checks that the terminal is left as found.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

constexpr const char* status_open_dark = "    －    [ 開 ]\r";
// The lamp lit on the status line; a lone "●" also appears where the program
// measures how wide the terminal draws it.
constexpr const char* lamp_lit = "    ●";

bool same_termios(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// How the program's standard streams are wired, beside its terminal.
enum class stdout_to { terminal, pipe, closed_pipe };

class terminal : public ::testing::Test {
  protected:
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        for (int fd : {master, slave, out_read})
            if (fd >= 0) close(fd);
    }

    // Starts build/safe with the pseudo-terminal as its controlling terminal.
    void start(stdout_to out = stdout_to::terminal, const char* stdin_path = nullptr,
               const char* locale = "C.UTF-8") {
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(tcgetattr(slave, &original), 0);
        int out_pipe[2] = {-1, -1};
        if (out != stdout_to::terminal) {
            ASSERT_EQ(pipe(out_pipe), 0);
        }
        if (out == stdout_to::closed_pipe) {
            close(out_pipe[0]);
            out_pipe[0] = -1;
        }
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            const int in = stdin_path != nullptr ? open(stdin_path, O_RDONLY) : slave;
            dup2(in, STDIN_FILENO);
            dup2(out == stdout_to::terminal ? slave : out_pipe[1], STDOUT_FILENO);
            dup2(slave, STDERR_FILENO);
            close(master);
            setenv("LC_ALL", locale, 1);
            execl(SAFE_BINARY, "safe", static_cast<char*>(nullptr));
            _exit(127);
        }
        if (out_pipe[1] >= 0) close(out_pipe[1]);
        out_read = out_pipe[0];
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
        return wait_for(master, screen, text, limit);
    }

    void type(const std::string& keys) const {
        ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // Waits for the program to end; the raw status from waitpid, or -1.
    int wait_exit(clock_type::duration limit = 3s) {
        const auto until = clock_type::now() + limit;
        int status = 0;
        while (clock_type::now() < until) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return status;
            }
            usleep(10'000);
        }
        return -1;
    }

    // Stops the program as Ctrl+Z would. SIGSTOP rather than SIGTSTP: the
    // program leads its own session, so its group is orphaned and the kernel
    // drops a SIGTSTP sent to it; what follows the stop is the same.
    bool stop() const {
        kill(pid, SIGSTOP);
        int status = 0;
        return waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status);
    }

    termios terminal_now() const {
        termios now{};
        tcgetattr(slave, &now);
        return now;
    }

    int master = -1;
    int slave = -1;
    int out_read = -1;
    pid_t pid = -1;
    termios original{};
    std::string screen;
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
    start(stdout_to::terminal, nullptr, "ja_JP.SJIS");
    EXPECT_TRUE(screen_shows("    \x81\x7c     [\x95\xc2] \r    \x81\x7c    [ \x8a\x4a ]\r"));
}

TEST_F(terminal, takes_the_terminal_again_after_a_stop_and_continue) {
    start();
    ASSERT_TRUE(screen_shows(status_open_dark));
    ASSERT_TRUE(stop());
    // What a shell does when a job stops: its own modes back on the terminal.
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &original), 0);
    kill(pid, SIGCONT);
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
    kill(pid, SIGHUP);
    kill(pid, SIGCONT);
    const int status = wait_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGHUP);
    EXPECT_TRUE(same_termios(terminal_now(), original));
}

TEST_F(terminal, reads_the_button_from_the_terminal_not_from_standard_input) {
    char path[] = "/tmp/safe-stdin-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string spaces(4096, ' ');
    ASSERT_EQ(write(fd, spaces.data(), spaces.size()), static_cast<ssize_t>(spaces.size()));
    close(fd);
    start(stdout_to::terminal, path);
    ASSERT_TRUE(screen_shows(status_open_dark));
    EXPECT_FALSE(screen_shows(lamp_lit, 1500ms));
    type(" ");
    EXPECT_TRUE(screen_shows(lamp_lit, 2s));
    unlink(path);
}

TEST_F(terminal, writes_to_a_pipe_in_blocks_of_512_bytes) {
    start(stdout_to::pipe);
    std::string piped;
    ASSERT_TRUE(wait_for(out_read, piped, "ランプ"));
    wait_for(out_read, piped, "never written", 300ms);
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
    start();
    ASSERT_TRUE(screen_shows(status_open_dark));
    ASSERT_FALSE(same_termios(terminal_now(), original));
    if (w.keys != nullptr) {
        type(w.keys);
    } else {
        kill(pid, w.signal_number);
    }
    const int status = wait_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), w.signal_number);
    EXPECT_TRUE(same_termios(terminal_now(), original));
}

INSTANTIATE_TEST_SUITE_P(
    ways, leaving,
    ::testing::Values(way_out{"sigint", SIGINT, nullptr}, way_out{"sigterm", SIGTERM, nullptr},
                      way_out{"sighup", SIGHUP, nullptr}, way_out{"sigquit", SIGQUIT, nullptr},
                      way_out{"ctrl_c", SIGINT, "\x03"}, way_out{"ctrl_backslash", SIGQUIT, "\x1c"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(terminal, restores_the_terminal_when_its_output_pipe_is_closed) {
    start(stdout_to::closed_pipe);
    const int status = wait_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
    EXPECT_TRUE(same_termios(terminal_now(), original));
}

TEST(no_terminal, says_so_in_one_line_and_exits_with_status_1) {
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
        execl(SAFE_BINARY, "safe", static_cast<char*>(nullptr));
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
