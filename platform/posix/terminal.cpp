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

// What the module remembers of the terminal. The handlers of the signals
// below read and change it too: the flags they share are sig_atomic_t, and
// the rest is written only before they are installed.
struct terminal_state {
    int fd = -1;
    struct termios original {};
    struct termios raw {};
    sigset_t signals{};  // the fatal ones, a stop and a continue
    volatile sig_atomic_t taken = 0;
    volatile sig_atomic_t suspended = 0;
    volatile sig_atomic_t continued = 0;
    // What start-up switched on beyond the modes.
    volatile sig_atomic_t key_events_pushed = 0;
    volatile sig_atomic_t focus_reporting = 0;
    volatile sig_atomic_t answers_attributes = 0;
};

terminal_state terminal;

// Signals whose default action ends the process, while the terminal is ours:
// any of them left alone would leave the shell without echo. SIGPIPE is among
// them (standard output piped into a reader that quits), and so are a crash's
// (SIGSEGV, SIGABRT...), which are raised again once the terminal is back so
// that the status and the core stay the crash's.
constexpr int fatal_signals[] = {
    SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE, SIGSEGV, SIGBUS,    SIGFPE,  SIGILL,  SIGABRT, SIGTRAP,
    SIGSYS,  SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};


// Sets the terminal's modes; safe in a signal handler, whose caller's errno
// it leaves alone.
void set_modes(const struct termios& modes, int when) {
    const int saved_errno = errno;
    tcsetattr(terminal.fd, when, &modes);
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
        struct pollfd p {terminal.fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left_ms));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return;
        unsigned char bytes[256];
        const ssize_t n = read(terminal.fd, bytes, sizeof bytes);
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
    if (terminal.taken == 0) return;
    terminal.taken = 0;
    const int saved_errno = errno;
    bool heard = true;
    if (terminal.key_events_pushed != 0)
        heard = terminal_write(pop_key_events, sizeof pop_key_events - 1);
    if (terminal.focus_reporting != 0 && heard)
        heard = terminal_write(focus_reporting_off, sizeof focus_reporting_off - 1);
    if (terminal.answers_attributes != 0 && heard &&
        terminal_write(attributes_query, sizeof attributes_query - 1))
        await_attributes_reply();
    set_modes(terminal.original, TCSAFLUSH);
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
    if (fatal_signal_pending() || tcgetpgrp(terminal.fd) != getpgrp()) return;
    const int saved_errno = errno;
    terminal.suspended = 0;
    terminal.taken = 1;
    set_modes(terminal.raw, TCSANOW);
    if (terminal.key_events_pushed != 0)
        terminal_write(push_key_events, sizeof push_key_events - 1);
    if (terminal.focus_reporting != 0)
        terminal_write(focus_reporting_on, sizeof focus_reporting_on - 1);
    terminal.continued = 1;
    errno = saved_errno;
}

// Exit runs with the signals open; one arriving during the wait for the
// terminal's reply must not find the terminal half put back. The terminal
// comes first: the dump may wait on a stalled file.
void restore_at_exit() {
    sigprocmask(SIG_BLOCK, &terminal.signals, nullptr);
    restore_terminal();
    recording_file_finish();
}

// Once the terminal is put back, a way out finishes the dump, which may wait
// a little on a stalled file; a second signal meanwhile ends the process at
// once, by its default action. Signals the shell told us to ignore stay
// ignored, held stays blocked (the way out being taken), and so does SIGPIPE:
// a dump whose reader went away must not end the process by a signal of its
// own.
void let_fatal_signals_through(int held) {
    sigset_t through;
    sigemptyset(&through);
    for (int signal_number : fatal_signals) {
        if (signal_number == SIGPIPE || signal_number == held) continue;
        struct sigaction current {};
        if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction by_default {};
        by_default.sa_handler = SIG_DFL;
        sigaction(signal_number, &by_default, nullptr);
        sigaddset(&through, signal_number);
    }
    sigprocmask(SIG_UNBLOCK, &through, nullptr);
}

// Puts the terminal back, finishes the dump, then lets the signal do what it
// does by default, so the shell still learns the process was killed by it.
// SA_RESETHAND has already put the default action back; raised, the signal
// ends the process at once, or (SIGPIPE, still blocked) when the handler
// returns.
void on_fatal_signal(int signal_number) {
    restore_terminal();
    let_fatal_signals_through(0);
    recording_file_finish();
    raise(signal_number);
}

void on_stop_signal(int);

void catch_stop_signal() {
    struct sigaction stop {};
    stop.sa_handler = on_stop_signal;
    stop.sa_flags = SA_RESTART;
    stop.sa_mask = terminal.signals;
    sigaction(SIGTSTP, &stop, nullptr);
}

// Ctrl+Z: the terminal goes back to the shell as it was found, the process
// stops by the signal's default action, and on continuing takes the terminal
// again. In a process group that no shell controls, the kernel drops the stop
// and the terminal is taken again at once.
void on_stop_signal(int) {
    const int saved_errno = errno;
    const bool was_taken = terminal.taken != 0;
    restore_terminal();
    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    sigaction(SIGTSTP, &by_default, nullptr);
    sigset_t stop_only;
    sigemptyset(&stop_only);
    sigaddset(&stop_only, SIGTSTP);
    if (was_taken) terminal.suspended = 1;
    raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop_only, nullptr);  // stops here until continued
    sigprocmask(SIG_BLOCK, &stop_only, nullptr);
    catch_stop_signal();
    if (terminal.suspended != 0) retake_terminal();
    errno = saved_errno;
}

// After a stop that was not ours (SIGSTOP) the shell has put its own modes
// back; without ours again the keys would echo and wait for Enter. After our
// own stop, this is where a job continued in the background and then brought
// to the foreground takes the terminal again.
void on_continue(int) {
    if (terminal.taken != 0) {
        set_modes(terminal.raw, TCSANOW);
        terminal.continued = 1;
    } else if (terminal.suspended != 0) {
        retake_terminal();
    }
}

}  // namespace

// Non-blocking, so that a read never waits even if someone else has put the
// terminal back into line mode; waiting is done in poll or select.
bool terminal_open() {
    terminal.fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (terminal.fd < 0) return false;
    if (tcgetattr(terminal.fd, &terminal.original) != 0) {
        const int saved_errno = errno;
        close(terminal.fd);
        terminal.fd = -1;
        errno = saved_errno;
        return false;
    }
    return true;
}

int terminal_fd() { return terminal.fd; }

void terminal_take() {
    std::atexit(restore_at_exit);
    // No two of these handlers run inside each other, so a fatal signal, a
    // stop and a continue cannot interleave their changes to the terminal.
    sigemptyset(&terminal.signals);
    sigaddset(&terminal.signals, SIGCONT);
    sigaddset(&terminal.signals, SIGTSTP);
    for (int signal_number : fatal_signals) sigaddset(&terminal.signals, signal_number);

    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    action.sa_flags = SA_RESETHAND;
    action.sa_mask = terminal.signals;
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
    continue_action.sa_mask = terminal.signals;
    sigaction(SIGCONT, &continue_action, nullptr);

    // Reads return at once with whatever has arrived. With VMIN = 1 an empty
    // non-blocking read fails with EAGAIN, so that reading nothing (end of
    // file) means a hang-up, which select, unlike poll, cannot report.
    terminal.raw = terminal.original;
    terminal.raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    terminal.raw.c_cc[VMIN] = 1;
    terminal.raw.c_cc[VTIME] = 0;
    terminal.taken = 1;
    set_modes(terminal.raw, TCSAFLUSH);
}

void terminal_hold_signals(bool hold) {
    sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &terminal.signals, nullptr);
}

const sigset_t& terminal_signal_set() { return terminal.signals; }

// Ctrl+C, Ctrl+\ and Ctrl+Z reach the whole foreground job, as they would
// from the terminal driver: in `safe | tee log` the tee stops or ends too.
void terminal_act_on(job_key key) {
    const int signal_number = key == job_key::interrupt ? SIGINT
                            : key == job_key::quit      ? SIGQUIT
                                                        : SIGTSTP;
    const pid_t job = tcgetpgrp(terminal.fd);
    if (job > 0 && job == getpgrp()) {
        kill(-job, signal_number);
    } else {
        raise(signal_number);
    }
}

void terminal_note_switched_on(const vt_switched_on& on) {
    terminal.key_events_pushed = on.key_events ? 1 : 0;
    terminal.focus_reporting = on.focus_reporting ? 1 : 0;
    terminal.answers_attributes = on.answers_attributes ? 1 : 0;
}

bool terminal_write(const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t n = write(terminal.fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            struct pollfd p {terminal.fd, POLLOUT, 0};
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
    if (terminal.continued == 0) return false;
    terminal.continued = 0;
    return true;
}

// A closed terminal also sends SIGHUP, whose handler normally gets here
// first; this covers a hang-up that came before the signal, or was ignored
// (nohup), in which case the program ends all the same: it has no button.
void terminal_gone() {
    sigprocmask(SIG_BLOCK, &terminal.signals, nullptr);
    restore_terminal();
    // The hang-up that the kernel sends with the closing waits for the dump.
    let_fatal_signals_through(SIGHUP);
    recording_file_finish();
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
