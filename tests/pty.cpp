/*
 * Starts a program on a fresh pseudo-terminal for tests and lets them watch its terminal modes,
 * its exit and, optionally, its stops under a minimal job-control shell. pty_program::start opens
 * the pair, builds every argument before forking, makes the child a session leader with the slave
 * as its controlling terminal, and then either executes the program directly or forks it again
 * through run_job_shell. The shell and the test talk over two pipes: the shell sends fixed-size
 * tag-and-number messages that read_message decodes for start, wait_exit and wait_stopped. The
 * test answers a stop with one byte from continue_job, or ends the job by closing its end in
 * finish. unique_fd owns every descriptor the object keeps, so finish and the destructor release
 * them all.
 */
#include "tests/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The time the kernel takes to move bytes written on one side of the
// pseudo-terminal into the other side's input queue.
constexpr auto input_settle = 50ms;
// How long start waits for the shell to report the job, and finish waits for the shell to report
// its end.
constexpr auto shell_answer_limit = 2s;
constexpr std::size_t read_chunk = 4096;

// What the job-control shell tells the test, each a tag and a number.
constexpr char shell_started = 'P';
// After 'P' with the job's process id, 'S' carries the stop signal and 'X' the raw wait status;
// 'G' is the test's answer to a stop.
constexpr char shell_job_stopped = 'S';
constexpr char shell_job_ended = 'X';
constexpr char shell_go_on = 'G';

bool fail(const char* what) {
    std::fprintf(stderr, "pty: %s: %s\n", what, std::strerror(errno));
    return false;
}

// Retries after a signal and continues after a short write; any other failure, or a write of zero
// bytes, gives up silently.
void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// ---- In the child: no allocation, the parent made everything ---------------

// The descriptors the program's standard streams are taken from.
struct child_streams {
    int slave;
    int out;  // -1: the terminal
    int err;  // -1: the terminal
};

[[noreturn]] void exec_program(const pty_launch& launch, child_streams streams, char* const* argv,
                               char* const* envp) {
    const int in = launch.stdin_path != nullptr ? open(launch.stdin_path, O_RDONLY) : streams.slave;
    dup2(in, STDIN_FILENO);
    dup2(streams.out >= 0 ? streams.out : streams.slave, STDOUT_FILENO);
    dup2(streams.err >= 0 ? streams.err : streams.slave, STDERR_FILENO);
    if (streams.slave > STDERR_FILENO) close(streams.slave);
    // An ignored signal stays ignored across execve, so SIGPIPE, which start ignores in this
    // process, is put back to its default here.
    signal(SIGPIPE, SIG_DFL);
    if (launch.ignore_hangup) signal(SIGHUP, SIG_IGN);
    execve(launch.program, argv, envp);
    _exit(127);
}

// A fixed size, one tag byte then the int's bytes in this machine's order (5 bytes where int is
// 4), which is exactly what read_message waits for.
void write_message(int fd, char tag, int value) {
    char message[1 + sizeof value];
    message[0] = tag;
    std::memcpy(message + 1, &value, sizeof value);
    [[maybe_unused]] const ssize_t n = write(fd, message, sizeof message);
}

// What an interactive shell does for one foreground job: its own process
// group owns the terminal while it runs; on a stop the shell takes the
// terminal back, and on fg hands it over again and continues the job.
[[noreturn]] void run_job_shell(const pty_launch& launch, child_streams streams, char* const* argv,
                                char* const* envp, int messages, int go) {
    // Ignoring these lets the shell call tcsetpgrp while not in the foreground group without being
    // stopped, and keeps Ctrl+Z from stopping the shell itself.
    signal(SIGTTOU, SIG_IGN);
    signal(SIGTTIN, SIG_IGN);
    signal(SIGTSTP, SIG_IGN);
    const pid_t job = fork();
    if (job < 0) _exit(126);
    if (job == 0) {
        setpgid(0, 0);
        // The job takes the terminal itself, as the shell also does for it, so the handover holds
        // whichever process runs first; SIGTTOU is still ignored here, inherited from the shell,
        // and is restored only afterwards.
        tcsetpgrp(streams.slave, getpid());
        signal(SIGTTOU, SIG_DFL);
        signal(SIGTTIN, SIG_DFL);
        signal(SIGTSTP, SIG_DFL);
        exec_program(launch, streams, argv, envp);
    }
    setpgid(job, job);
    tcsetpgrp(streams.slave, job);
    write_message(messages, shell_started, job);
    for (;;) {
        int status = 0;
        if (waitpid(job, &status, WUNTRACED) < 0) {
            if (errno == EINTR) continue;
            _exit(1);
        }
        // Anything but a stop is an exit or a death by signal; the raw status is passed on, so
        // wait_exit returns the program's own wait status.
        if (!WIFSTOPPED(status)) {
            write_message(messages, shell_job_ended, status);
            _exit(0);
        }
        // The shell's own process group, made by setsid in the child, takes the terminal back
        // before the test hears of the stop.
        tcsetpgrp(streams.slave, getpgrp());
        write_message(messages, shell_job_stopped, WSTOPSIG(status));
        char answer = 0;
        ssize_t n;
        while ((n = read(go, &answer, 1)) < 0 && errno == EINTR) {
        }
        // No byte means the test closed its end, as finish does; the stopped job is then killed
        // rather than left stopped.
        if (n != 1) {
            kill(job, SIGKILL);
            _exit(1);
        }
        tcsetpgrp(streams.slave, job);
        // The negative id continues the job's whole process group, not only its first process.
        kill(-job, SIGCONT);
    }
}

std::vector<char*> pointers_to(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// A pipe for one of the program's streams: the read end for the test, the
// write end for the child.
bool make_stream_pipe(stream_to where, unique_fd& read_end, unique_fd& write_end) {
    if (where == stream_to::terminal) return true;
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0) return fail("pipe");
    read_end.reset(ends[0]);
    write_end.reset(ends[1]);
    // closed_pipe keeps only the write end; with the read end closed here and in the child, the
    // program's first write to that stream fails.
    if (where == stream_to::closed_pipe) read_end.reset();
    return true;
}

}  // namespace

// ---- Small pieces --------------------------------------------------------

unique_fd& unique_fd::operator=(unique_fd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
}

int unique_fd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void unique_fd::reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
}

std::vector<std::string> environment_without(std::initializer_list<std::string_view> names) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable = *entry;
        bool dropped = false;
        for (const std::string_view name : names)
            dropped = dropped || (variable.starts_with(name) && variable.substr(name.size()).starts_with('='));
        if (!dropped) environment.emplace_back(variable);
    }
    return environment;
}

void pty_settle() { std::this_thread::sleep_for(input_settle); }

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::string read_to_end(int fd) {
    std::string bytes;
    char chunk[read_chunk];
    for (ssize_t n; fd >= 0 && (n = read(fd, chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, static_cast<std::size_t>(n));
    return bytes;
}

// ---- Starting and ending -------------------------------------------------

bool pty_program::start(const pty_launch& launch) {
    if (master_ || slave_) {
        std::fputs("pty: one program per object, started once\n", stderr);
        return false;
    }
    job_control_ = launch.job_control;
    // A shell that has gone must fail the write that tells it to go on, not
    // kill the test; the program gets the default back before it starts.
    signal(SIGPIPE, SIG_IGN);
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_col = launch.columns;
    size.ws_row = launch.rows;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return fail("openpty");
    master_.reset(master);
    slave_.reset(slave);
    // Read before anything is typed or the program runs, so original_modes() is the terminal as
    // openpty set it up.
    if (tcgetattr(slave, &original_) != 0) return fail("tcgetattr");
    fcntl(master, F_SETFD, FD_CLOEXEC);
    unique_fd out_write;
    unique_fd err_write;
    if (!make_stream_pipe(launch.out, output_, out_write) || !make_stream_pipe(launch.err, error_, err_write))
        return false;
    int messages[2] = {-1, -1};
    int go[2] = {-1, -1};
    if (launch.job_control) {
        // Both pipes are close-on-exec: the shell never executes anything and keeps its ends,
        // while the program it starts loses them.
        if (pipe2(messages, O_CLOEXEC) != 0) return fail("pipe");
        shell_messages_.reset(messages[0]);
        if (pipe2(go, O_CLOEXEC) != 0) return fail("pipe");
        shell_go_.reset(go[1]);
    }
    // The terminal takes typed keys in, and echoes them, before the program
    // starts.
    if (!launch.typed_ahead.empty()) {
        write_all(master, launch.typed_ahead);
        pty_settle();
    }

    // Everything the child needs is made before the fork: the child must not
    // allocate, since another thread may hold the heap's lock.
    const std::vector<char*> argv = pointers_to(launch.argv);
    const std::vector<char*> envp = pointers_to(launch.environment);
    const child_streams streams{slave, out_write.get(), err_write.get()};

    started_ = pty_clock::now();
    child_ = fork();
    if (child_ < 0) return fail("fork");
    if (child_ == 0) {
        // Without these closes, a read end left open in the child would stop a closed_pipe write
        // from failing, and a copy of go's write end would keep the shell's read from ever seeing
        // its end.
        for (int fd : {master, output_.get(), error_.get(), messages[0], go[1]})
            if (fd >= 0) close(fd);
        // setsid leaves the child a session leader without a controlling terminal, which TIOCSCTTY
        // needs before the slave can become that terminal.
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        if (launch.job_control) run_job_shell(launch, streams, argv.data(), envp.data(), messages[1], go[0]);
        exec_program(launch, streams, argv.data(), envp.data());
    }
    // The read ends see the end of the output once the program has ended;
    // out_write and err_write close here.
    if (!launch.job_control) {
        program_ = child_;
        return true;
    }
    // With the shell's ends closed here, read_message sees the end of the messages once the shell
    // has gone.
    close(messages[1]);
    close(go[0]);
    shell_message message{};
    // The 'P' message names the job, so program_pid() is the program's own id and not the shell's.
    if (!read_message(pty_clock::now() + shell_answer_limit, message) || message.tag != shell_started) {
        std::fputs("pty: the job-control shell did not start the program\n", stderr);
        return false;
    }
    program_ = message.value;
    return true;
}

void pty_program::finish() {
    // Under job control, killing the program makes the shell report its end and exit, which
    // wait_exit then collects and reaps.
    if (program_ > 0 && !exited_) kill(program_, SIGKILL);
    if (job_control_ && child_ > 0) {
        shell_go_.reset();  // a shell waiting to continue the job kills it
        wait_exit(shell_answer_limit);
    }
    if (child_ > 0) {
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
    }
    child_ = program_ = -1;
    for (unique_fd* fd : {&master_, &slave_, &output_, &error_, &shell_messages_, &shell_go_}) fd->reset();
}

// ---- The terminal --------------------------------------------------------

termios pty_program::modes_now() const {
    termios now{};
    tcgetattr(slave_.get(), &now);
    return now;
}

bool pty_program::set_modes(const termios& modes) { return tcsetattr(slave_.get(), TCSANOW, &modes) == 0; }

std::string pty_program::unread_input() {
    termios modes{};
    if (tcgetattr(slave_.get(), &modes) != 0) return {};
    // Non-canonical mode with VMIN and VTIME at 0 makes each read return at once with what is
    // queued, even a line without a newline, and 0 when nothing is; the saved modes are put back
    // afterwards.
    termios reading = modes;
    reading.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    reading.c_cc[VMIN] = 0;
    reading.c_cc[VTIME] = 0;
    tcsetattr(slave_.get(), TCSANOW, &reading);
    std::string unread;
    char bytes[read_chunk];
    for (ssize_t n; (n = read(slave_.get(), bytes, sizeof bytes)) > 0;)
        unread.append(bytes, static_cast<std::size_t>(n));
    tcsetattr(slave_.get(), TCSANOW, &modes);
    return unread;
}

// ---- The program's end, and its shell ------------------------------------

bool pty_program::read_message(pty_clock::time_point deadline, shell_message& message) {
    char bytes[1 + sizeof message.value];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        // The time left is rounded up to whole milliseconds, so a deadline under 1 ms away still
        // gets one poll; a timeout or an interrupted poll comes back here, where the expired
        // deadline ends the wait.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - pty_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{shell_messages_.get(), POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t n = read(shell_messages_.get(), bytes + got, sizeof bytes - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    message.tag = bytes[0];
    std::memcpy(&message.value, bytes + 1, sizeof message.value);
    return true;
}

void pty_program::take_exit(int status) {
    exited_ = true;
    exit_status_ = status;
}

int pty_program::wait_exit(pty_clock::duration limit) {
    const pty_clock::time_point deadline = pty_clock::now() + limit;
    while (!exited_ && child_ > 0) {
        // The program is the shell's child, not this process's, so its end is known only from the
        // shell's 'X' message; stop messages are skipped, and the shell is reaped after reporting.
        if (job_control_) {
            shell_message message{};
            if (!read_message(deadline, message)) break;
            if (message.tag != shell_job_ended) continue;
            take_exit(message.value);
            waitpid(child_, nullptr, 0);
            child_ = -1;
        } else {
            int status = 0;
            // Without a shell, the child is polled about every millisecond so the wait can end at
            // the deadline.
            if (waitpid(child_, &status, WNOHANG) == child_) {
                take_exit(status);
                child_ = -1;
            } else if (pty_clock::now() >= deadline) {
                break;
            } else {
                std::this_thread::sleep_for(1ms);
            }
        }
    }
    return exited_ ? exit_status_ : -1;
}

bool pty_program::wait_stopped(pty_clock::duration limit) {
    if (!job_control_ || exited_) return false;
    const pty_clock::time_point deadline = pty_clock::now() + limit;
    shell_message message{};
    while (read_message(deadline, message)) {
        if (message.tag == shell_job_stopped) return true;
        // An end seen while waiting for a stop is recorded, so a later wait_exit still returns its
        // status.
        if (message.tag == shell_job_ended) {
            take_exit(message.value);
            waitpid(child_, nullptr, 0);
            child_ = -1;
            return false;
        }
    }
    return false;
}

void pty_program::continue_job() {
    // The shell reads one byte and continues the job whatever its value.
    const char go = shell_go_on;
    [[maybe_unused]] const ssize_t n = write(shell_go_.get(), &go, 1);
}
