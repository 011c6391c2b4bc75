// A program started on a pseudo-terminal of its own, the way a terminal
// window starts a shell: the program leads a new session whose controlling
// terminal is the slave side, and the test holds the master side. The one
// harness for every test that needs a real terminal.
//
// Optionally the program runs as the one job of a small shell with job
// control, so that a stop (Ctrl+Z) really stops it and the terminal goes back
// to the shell, as it does under bash.
//
// Used from one thread: whoever started the program.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using pty_clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC

// A file descriptor closed with its owner.
class unique_fd {
  public:
    unique_fd() = default;
    explicit unique_fd(int fd) : fd_(fd) {}
    unique_fd(unique_fd&& other) noexcept : fd_(other.release()) {}
    unique_fd& operator=(unique_fd&& other) noexcept;
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;
    ~unique_fd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release();
    void reset(int fd = -1);

  private:
    int fd_ = -1;
};

// Where one of the program's standard streams goes, beside the terminal.
enum class stream_to {
    terminal,
    pipe,         // read with pty_program::output() or error()
    closed_pipe,  // a pipe nobody reads: the first write fails
};

struct pty_launch {
    const char* program = nullptr;
    std::vector<std::string> argv;         // from argv[0] on
    std::vector<std::string> environment;  // the whole of it, NAME=value
    const char* stdin_path = nullptr;      // standard input from this file, not the terminal
    stream_to out = stream_to::terminal;
    stream_to err = stream_to::terminal;
    bool job_control = false;
    // Starts the program with SIGHUP ignored, as nohup does.
    bool ignore_hangup = false;
    // Typed before the program starts, so that it waits in the terminal's
    // input, echoed.
    std::string typed_ahead;
    // The terminal's size in columns and rows; 0 leaves it unset (0 by 0),
    // as a pseudo-terminal starts.
    unsigned short columns = 0;
    unsigned short rows = 0;
};

// This process's environment without the named variables, for a launch to
// add its own.
std::vector<std::string> environment_without(std::initializer_list<std::string_view> names);

// Waits long enough for what either side wrote to reach the other: the kernel
// moves bytes across a pseudo-terminal in the background.
void pty_settle();

bool same_modes(const termios& a, const termios& b);

class pty_program {
  public:
    pty_program() = default;
    pty_program(const pty_program&) = delete;
    pty_program& operator=(const pty_program&) = delete;
    ~pty_program() { finish(); }

    // Opens the pseudo-terminal and starts the program on it. False (with the
    // reason on standard error) when that fails. Once per object.
    bool start(const pty_launch& launch);

    // Kills what is left of the program and its shell, and closes every
    // descriptor. Safe to call more than once.
    void finish();

    // The master side; -1 once taken.
    int master() const { return master_.get(); }
    unique_fd take_master() { return std::move(master_); }
    // The read ends of the pipes asked for; -1 otherwise.
    int output() const { return output_.get(); }
    int error() const { return error_.get(); }

    pid_t program_pid() const { return program_; }
    pty_clock::time_point started_at() const { return started_; }

    // The terminal's modes before the program started, and now, as seen
    // through the slave side the harness keeps open.
    termios original_modes() const { return original_; }
    termios modes_now() const;
    // Sets the terminal's modes, as a shell does when it takes the terminal
    // back from a stopped job.
    bool set_modes(const termios& modes);

    // Bytes waiting unread on the slave side: what the program left behind
    // for the shell. Reads them away.
    std::string unread_input();

    // The program's raw wait status once it has ended, or -1 when it has not
    // within limit.
    int wait_exit(pty_clock::duration limit);

    // With job control: waits for the program to stop; the shell has taken
    // the terminal back by then. continue_job() gives it back and continues
    // the job, as fg does.
    bool wait_stopped(pty_clock::duration limit);
    void continue_job();

  private:
    struct shell_message {
        char tag;
        int value;
    };
    bool read_message(pty_clock::time_point deadline, shell_message& message);
    void take_exit(int status);

    bool job_control_ = false;
    unique_fd master_;
    unique_fd slave_;
    unique_fd output_;
    unique_fd error_;
    unique_fd shell_messages_;
    unique_fd shell_go_;
    pid_t child_ = -1;  // the program, or with job control the shell
    pid_t program_ = -1;
    pty_clock::time_point started_;
    termios original_{};
    bool exited_ = false;
    int exit_status_ = -1;
};

// Everything a descriptor gives until its end (or until it would block).
std::string read_to_end(int fd);
