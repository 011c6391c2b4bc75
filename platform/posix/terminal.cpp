#include "platform/posix/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/vt/key_decoder.h"
#include "platform/posix/clock.h"
#include "platform/posix/recording_file.h"
#include "platform/vt/sequences.h"

namespace {

int tty = -1;
struct termios original;
struct termios raw;
volatile sig_atomic_t taken = 0;
volatile sig_atomic_t suspended = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t key_events_pushed = 0;
volatile sig_atomic_t focus_reporting = 0;
volatile sig_atomic_t answers_attributes = 0;

// Signals that end the process while the terminal is ours. SIGPIPE is among
// them: with standard output piped into a reader that quits, it would
// otherwise leave the shell without echo.
constexpr int fatal_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

sigset_t terminal_signals;

// Sets the terminal's modes; safe in a signal handler, whose caller's errno
// it leaves alone.
void set_modes(const struct termios& modes, int when) {
    const int saved_errno = errno;
    tcsetattr(tty, when, &modes);
    errno = saved_errno;
}

// Reads and drops input until the reply to an attributes query arrives. The
// terminal answers queries in order, so once this reply is in, every reply
// to what was sent before it is in too, and none can turn up at the shell's
// prompt after the modes are put back.
void await_attributes_reply() {
    const std::int64_t deadline = monotonic_ns() + std::int64_t{reply_wait_ms} * ns_per_ms;
    key_decoder decoder;
    decoder_reset(decoder);
    for (;;) {
        const std::int64_t left_ms = (deadline - monotonic_ns() + ns_per_ms - 1) / ns_per_ms;
        if (left_ms <= 0) return;
        struct pollfd p {tty, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left_ms));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return;
        unsigned char bytes[256];
        const ssize_t n = read(tty, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        for (ssize_t i = 0; i < n; ++i)
            if (decoder_feed(decoder, bytes[i]) == key_event::attributes_reply) return;
    }
}

// Switches off what was switched on, then puts the modes back. TCSAFLUSH also
// drops keys typed for the safe but never read, so they do not turn up at the
// shell prompt. Once put back, the terminal stays put back: a SIGCONT that
// follows (a shell sends SIGHUP then SIGCONT to a stopped job) must not take
// it again.
void restore_terminal() {
    if (taken == 0) return;
    taken = 0;
    const int saved_errno = errno;
    bool heard = true;
    if (key_events_pushed != 0) heard = terminal_write(pop_key_events, sizeof pop_key_events - 1);
    if (focus_reporting != 0 && heard)
        heard = terminal_write(focus_reporting_off, sizeof focus_reporting_off - 1);
    if (answers_attributes != 0 && heard &&
        terminal_write(attributes_query, sizeof attributes_query - 1))
        await_attributes_reply();
    set_modes(original, TCSAFLUSH);
    errno = saved_errno;
}

bool fatal_signal_pending() {
    sigset_t pending;
    if (sigpending(&pending) != 0) return false;
    for (int signal_number : fatal_signals)
        if (sigismember(&pending, signal_number) == 1) return true;
    return false;
}

// Takes the terminal again after a stop: the modes, and what the stop
// switched off. Not while a hang-up or a kill waits to be delivered (a shell
// that exits sends one, then SIGCONT, to its stopped jobs, and the terminal
// may now be another shell's), nor while the process runs in the background
// (bg): then the continue that brings it to the foreground takes it.
void retake_terminal() {
    if (fatal_signal_pending() || tcgetpgrp(tty) != getpgrp()) return;
    const int saved_errno = errno;
    suspended = 0;
    taken = 1;
    set_modes(raw, TCSANOW);
    if (key_events_pushed != 0) terminal_write(push_key_events, sizeof push_key_events - 1);
    if (focus_reporting != 0) terminal_write(focus_reporting_on, sizeof focus_reporting_on - 1);
    continued = 1;
    errno = saved_errno;
}

// Exit runs with the signals open; one arriving during the wait for the
// terminal's reply must not find the terminal half put back.
void restore_at_exit() {
    sigprocmask(SIG_BLOCK, &terminal_signals, nullptr);
    recording_file_finish();
    restore_terminal();
}

// Puts the terminal back, then lets the signal do what it does by default, so
// the shell still learns the process was killed by it. SA_RESETHAND has
// already put the default action back; the raised signal stays blocked until
// the handler returns and is delivered then.
void on_fatal_signal(int signal_number) {
    recording_file_finish();
    restore_terminal();
    raise(signal_number);
}

void on_stop_signal(int);

void catch_stop_signal() {
    struct sigaction stop {};
    stop.sa_handler = on_stop_signal;
    stop.sa_flags = SA_RESTART;
    stop.sa_mask = terminal_signals;
    sigaction(SIGTSTP, &stop, nullptr);
}

// Ctrl+Z: the terminal goes back to the shell as it was found, the process
// stops by the signal's default action, and on continuing takes the terminal
// again. In a process group that no shell controls, the kernel drops the stop
// and the terminal is taken again at once.
void on_stop_signal(int) {
    const int saved_errno = errno;
    const bool was_taken = taken != 0;
    restore_terminal();
    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    sigaction(SIGTSTP, &by_default, nullptr);
    sigset_t stop_only;
    sigemptyset(&stop_only);
    sigaddset(&stop_only, SIGTSTP);
    if (was_taken) suspended = 1;
    raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop_only, nullptr);  // stops here until continued
    sigprocmask(SIG_BLOCK, &stop_only, nullptr);
    catch_stop_signal();
    if (suspended != 0) retake_terminal();
    errno = saved_errno;
}

// After a stop that was not ours (SIGSTOP) the shell has put its own modes
// back; without ours again the keys would echo and wait for Enter. After our
// own stop, this is where a job continued in the background and then brought
// to the foreground takes the terminal again.
void on_continue(int) {
    if (taken != 0) {
        set_modes(raw, TCSANOW);
        continued = 1;
    } else if (suspended != 0) {
        retake_terminal();
    }
}

}  // namespace

// Non-blocking, so that a read never waits even if someone else has put the
// terminal back into line mode; waiting is done in poll or select.
bool terminal_open() {
    tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (tty < 0) return false;
    if (tcgetattr(tty, &original) != 0) {
        const int saved_errno = errno;
        close(tty);
        tty = -1;
        errno = saved_errno;
        return false;
    }
    return true;
}

int terminal_fd() { return tty; }

void terminal_take() {
    std::atexit(restore_at_exit);
    // No two of these handlers run inside each other, so a fatal signal, a
    // stop and a continue cannot interleave their changes to the terminal.
    sigemptyset(&terminal_signals);
    sigaddset(&terminal_signals, SIGCONT);
    sigaddset(&terminal_signals, SIGTSTP);
    for (int signal_number : fatal_signals) sigaddset(&terminal_signals, signal_number);

    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    action.sa_flags = SA_RESETHAND;
    action.sa_mask = terminal_signals;
    for (int signal_number : fatal_signals) {
        struct sigaction previous {};
        // A signal the shell told us to ignore (nohup) stays ignored.
        if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction(signal_number, &action, nullptr);
    }

    struct sigaction previous_stop {};
    if (sigaction(SIGTSTP, nullptr, &previous_stop) == 0 && previous_stop.sa_handler != SIG_IGN)
        catch_stop_signal();

    struct sigaction continue_action {};
    continue_action.sa_handler = on_continue;
    continue_action.sa_flags = SA_RESTART;
    continue_action.sa_mask = terminal_signals;
    sigaction(SIGCONT, &continue_action, nullptr);

    // Reads return at once with whatever has arrived. With VMIN = 1 an empty
    // non-blocking read fails with EAGAIN, so that reading nothing (end of
    // file) means a hang-up, which select, unlike poll, cannot report.
    raw = original;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    taken = 1;
    set_modes(raw, TCSAFLUSH);
}

void terminal_hold_signals(bool hold) {
    sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &terminal_signals, nullptr);
}

const sigset_t& terminal_signal_set() { return terminal_signals; }

// Ctrl+C, Ctrl+\ and Ctrl+Z reach the whole foreground job, as they would
// from the terminal driver: in `safe | tee log` the tee stops or ends too.
void terminal_act_on(job_key key) {
    const int signal_number = key == job_key::interrupt ? SIGINT
                            : key == job_key::quit      ? SIGQUIT
                                                        : SIGTSTP;
    const pid_t job = tcgetpgrp(tty);
    if (job > 0 && job == getpgrp()) {
        kill(-job, signal_number);
    } else {
        raise(signal_number);
    }
}

void terminal_note_switched_on(const vt_switched_on& on) {
    key_events_pushed = on.key_events ? 1 : 0;
    focus_reporting = on.focus_reporting ? 1 : 0;
    answers_attributes = on.answers_attributes ? 1 : 0;
}

bool terminal_write(const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t n = write(tty, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            struct pollfd p {tty, POLLOUT, 0};
            if (poll(&p, 1, reply_wait_ms) > 0 &&
                (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0)
                continue;
            return false;
        }
        if (n <= 0) return false;
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

bool terminal_continued() {
    if (continued == 0) return false;
    continued = 0;
    return true;
}

// A closed terminal also sends SIGHUP, whose handler normally gets here
// first; this covers a hang-up that came before the signal, or was ignored
// (nohup), in which case the program ends all the same: it has no button.
void terminal_gone() {
    sigprocmask(SIG_BLOCK, &terminal_signals, nullptr);
    recording_file_finish();
    restore_terminal();
    struct sigaction hang_up {};
    if (sigaction(SIGHUP, nullptr, &hang_up) == 0 && hang_up.sa_handler != SIG_IGN) {
        hang_up.sa_handler = SIG_DFL;
        hang_up.sa_flags = 0;
        sigaction(SIGHUP, &hang_up, nullptr);
        sigset_t hang_up_only;
        sigemptyset(&hang_up_only);
        sigaddset(&hang_up_only, SIGHUP);
        raise(SIGHUP);
        sigprocmask(SIG_UNBLOCK, &hang_up_only, nullptr);
    }
    std::_Exit(1);
}
