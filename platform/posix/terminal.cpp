#include "platform/posix/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

int tty = -1;
struct termios original;
struct termios raw;
volatile sig_atomic_t taken = 0;

// Signals that end the process while the terminal is ours. SIGPIPE is among
// them: with standard output piped into a reader that quits, it would
// otherwise leave the shell without echo.
constexpr int fatal_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// Sets the terminal's modes; safe in a signal handler, whose caller's errno
// it leaves alone.
void set_modes(const struct termios& modes, int when) {
    const int saved_errno = errno;
    tcsetattr(tty, when, &modes);
    errno = saved_errno;
}

// TCSAFLUSH also drops keys typed for the safe but never read, so they do not
// turn up at the shell prompt. Once put back, the terminal stays put back: a
// SIGCONT that follows (a shell sends SIGHUP then SIGCONT to a stopped job)
// must not take it again.
void restore_terminal() {
    if (taken != 0) {
        taken = 0;
        set_modes(original, TCSAFLUSH);
    }
}

void restore_at_exit() { restore_terminal(); }

// Puts the terminal back, then lets the signal do what it does by default, so
// the shell still learns the process was killed by it. SA_RESETHAND has
// already put the default action back; the raised signal stays blocked until
// the handler returns and is delivered then.
void on_fatal_signal(int signal_number) {
    restore_terminal();
    raise(signal_number);
}

// After a stop (Ctrl+Z) the shell has put its own modes back; without ours
// again the keys would echo and wait for Enter.
void on_continue(int) {
    if (taken != 0) set_modes(raw, TCSANOW);
}

}  // namespace

// Non-blocking as well as VMIN = VTIME = 0, so that a poll never waits even
// if someone else has put the terminal back into line mode.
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
    // Neither handler runs inside the other, so a fatal signal and a continue
    // cannot interleave their changes to the terminal.
    sigset_t terminal_signals;
    sigemptyset(&terminal_signals);
    sigaddset(&terminal_signals, SIGCONT);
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

    struct sigaction continued {};
    continued.sa_handler = on_continue;
    continued.sa_flags = SA_RESTART;
    continued.sa_mask = terminal_signals;
    sigaction(SIGCONT, &continued, nullptr);

    // Reads return at once with whatever has arrived: the button is polled,
    // never waited for.
    raw = original;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    taken = 1;
    set_modes(raw, TCSAFLUSH);
}
