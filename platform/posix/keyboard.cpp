// The button, read from the controlling terminal.
//
// The terminal protocol is shared (platform/vt/keyboard.h); this file brings
// its bytes in, acts on what they mean, keeps the button's state and waits. Input is taken whenever the program waits,
// not only when it polls, so the bytes' timing is known and Ctrl+C works even
// during a five-minute penalty.
//
// Nothing spins: every wait blocks in input_wait (ppoll, or pselect) until
// input arrives or its deadline passes.

#include "platform/posix/keyboard.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/backend.h"
#include "platform/posix/clock.h"
#include "platform/posix/input_wait.h"
#include "platform/posix/output.h"
#include "platform/posix/terminal.h"
#include "platform/button/key_state.h"
#include "platform/button/query_pacing.h"
#include "platform/vt/keyboard.h"
#include "platform/vt/sequences.h"
#include "waveform/key_trace.h"
#include "waveform/recording.h"

namespace {

// A terminal that has not answered in time never will, and the safe starts
// without what it would have said.
constexpr std::int64_t reply_wait_ns = reply_wait_ms * ns_per_ms;

constexpr std::size_t read_chunk = 256;

// The kernel lets a poll's timeout run late by up to this fraction of it: a
// thousandth, or a two-hundredth for a process run with nice.
constexpr std::int64_t poll_lateness_divisor = 200;

constexpr std::int64_t no_deadline = INT64_MAX;

// The button as the keys have moved it, and what the dump of the run (--vcd)
// has been told of it.
struct button {
    key_state key{};
    key_trace trace{};
    query_pacing pacing{};
};

button the_button;

std::uint64_t now_us() { return static_cast<std::uint64_t>(monotonic_ns() / ns_per_us); }

// Every change of the key, and every query, is offered to the dump.
void trace_button(std::uint64_t at_us) {
    static_assert(no_release_due == key_trace_no_release);
    key_trace_note(the_button.trace, the_button.key.down, key_state_release_due_us(the_button.key),
                   at_us, recording_button);
}

void take_byte(unsigned char byte, std::uint64_t at_us) {
    const vt_meaning meaning = vt_keyboard_feed(byte);
    switch (meaning.what) {
        case vt_meaning::kind::button:
            key_state_apply(the_button.key, meaning.button, at_us);
            trace_button(at_us);
            break;
        case vt_meaning::kind::stop:
            terminal_act_on(meaning.stop);
            break;
        case vt_meaning::kind::nothing:
            break;
    }
}

// Reads everything the terminal has sent. A pseudo-terminal whose other end
// has closed reads as EIO; a terminal hung up, as end of file.
void take_input() {
    unsigned char bytes[read_chunk];
    for (;;) {
        const ssize_t n = read(terminal_fd(), bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        if ((n < 0 && errno == EIO) || n == 0) terminal_gone();
        if (n <= 0) return;
        const std::uint64_t at_us = now_us();
        for (ssize_t i = 0; i < n; ++i) take_byte(bytes[i], at_us);
        if (static_cast<std::size_t>(n) < sizeof bytes) return;
    }
}

// After a stop, the keys are forgotten and the panel is drawn again.
bool take_continue() {
    if (!terminal_continued()) return false;
    const std::uint64_t at_us = now_us();
    vt_keyboard_forget_sequence();
    key_state_apply(the_button.key, key_input::release, at_us);
    trace_button(at_us);
    output_redraw_status();
    return true;
}

// Waits for input until deadline_ns at the latest (no_deadline: for as long
// as it takes), then takes what came. A hang-up ends the program; a continue
// ends the wait. The continue is looked for with the terminal's signals held
// and the wait lets them in, so one that comes just before the wait still ends
// it; and once more after the input is taken, because Ctrl+Z read as a key
// event stops the program inside take_input.
void wait_and_take(std::int64_t deadline_ns) {
    std::int64_t left = deadline_ns - monotonic_ns();
    if (left < 0) left = 0;
    // The kernel may end a poll's timeout late by up to half a percent of it
    // (five milliseconds a second), whatever the timer slack. Asking for that
    // much less wakes up before the deadline, and the caller's next, short
    // wait lands on it.
    left -= left / poll_lateness_divisor;
    const struct timespec timeout {static_cast<time_t>(left / ns_per_s),
                                   static_cast<long>(left % ns_per_s)};
    struct pollfd p {terminal_fd(), POLLIN, 0};
    sigset_t open_mask;
    sigprocmask(SIG_BLOCK, &terminal_signal_set(), &open_mask);
    const bool continued = take_continue();
    const int ready =
        continued ? 0 : input_wait(p, deadline_ns == no_deadline ? nullptr : &timeout, open_mask);
    sigprocmask(SIG_SETMASK, &open_mask, nullptr);
    if (ready > 0 && (p.revents & POLLIN) != 0) take_input();
    if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) terminal_gone();
    take_continue();
}

// Takes input until the button changes or deadline_ns passes. Keys held by
// their bytes are let go by silence, so the moment that silence runs out is a
// deadline too: the wait wakes when the release is due, not later.
void wait_for_key_change(std::int64_t deadline_ns) {
    for (;;) {
        const std::int64_t now_ns = monotonic_ns();
        if (key_state_changed(the_button.key, static_cast<std::uint64_t>(now_ns / ns_per_us))) return;
        if (now_ns >= deadline_ns) return;
        const std::uint64_t release_us = key_state_release_due_us(the_button.key);
        const std::int64_t release_ns =
            release_us == no_release_due ? no_deadline : static_cast<std::int64_t>(release_us) * ns_per_us;
        wait_and_take(release_ns < deadline_ns ? release_ns : deadline_ns);
    }
}

bool send(const char* bytes) { return terminal_write(bytes, std::strlen(bytes)); }

void await(bool (*replied)()) {
    const std::int64_t deadline = monotonic_ns() + reply_wait_ns;
    while (!replied() && monotonic_ns() < deadline) wait_and_take(deadline);
}

constexpr vt_terminal_io terminal_io = {.send = send, .await = await};

// Blocks until the monotonic clock reaches deadline_ns.
void wait_until(std::int64_t deadline_ns) {
    while (monotonic_ns() < deadline_ns) wait_and_take(deadline_ns);
}

}  // namespace

void keyboard_start(terminal_talk talk) {
    vt_keyboard_reset();
    the_button = {};
    if (talk == terminal_talk::nothing) return;
    // Until the terminal has answered, a way out could not tell which replies
    // are still to come, nor undo a change half made; Ctrl+C and the like
    // wait the few hundred milliseconds this takes at most.
    terminal_hold_signals(true);
    const vt_switched_on on = vt_keyboard_negotiate(talk, terminal_io);
    terminal_note_switched_on(on);
    the_button.key.exact = on.key_events;
    terminal_hold_signals(false);
}

// Every wait is here, a sleep as much as a wait for the button: it wakes on
// its deadline or on a key, taking keys as they arrive, so that their timing
// is known and the stopping keys act at once.
void posix_sleep_until_tick(std::uint32_t tick) { wait_until(tick_deadline_ns(tick)); }

// Sleeps to an absolute deadline, so a signal that interrupts the sleep (a
// resize, a continue after a stop) cannot make the pause shorter.
void posix_sleep_seconds(int s) {
    if (s > 0) wait_until(monotonic_ns() + s * ns_per_s);
}

// Paced as the contract in platform.h says. A poll answers from what the
// last wait took in: what came since then wakes the next wait at once.
int posix_button_query() {
    const std::int64_t now_ms = monotonic_ns() / ns_per_ms;
    if (query_pacing_waits(the_button.pacing, now_ms)) wait_and_take((now_ms + 1) * ns_per_ms);
    const std::uint64_t at_us = now_us();
    const int pressed = key_state_query(the_button.key, at_us);
    trace_button(at_us);
    return pressed;
}

void posix_wait_for_button_until(std::uint32_t tick) {
    wait_for_key_change(tick_deadline_ns(tick));
}

void posix_wait_for_button() { wait_for_key_change(no_deadline); }
