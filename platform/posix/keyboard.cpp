// The button, read from the controlling terminal.
//
// The terminal protocol is shared (platform/vt/keyboard.h), and so are the
// waits and the button's state (platform/button/waits.h); this file is their
// driver: it brings the terminal's bytes in, acts on what they mean, and runs
// the start-up exchange. Input is taken whenever the program waits, not only
// when it polls, so the bytes' timing is known and Ctrl+C works even during
// a five-minute penalty.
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

#include "platform/posix/clock.h"
#include "platform/posix/input_wait.h"
#include "platform/posix/output.h"
#include "platform/posix/terminal.h"
#include "platform/button/key_state.h"
#include "platform/button/waits.h"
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

// What the dump of the run (--vcd) has been told of the button, and whether
// the reply that closes a start-up exchange is in.
struct keyboard_state {
    key_trace trace{};
    bool reply_complete = false;
};

keyboard_state state;

std::int64_t now_us() { return monotonic_ns() / ns_per_us; }

// Every change of the key, and every query, is offered to the dump.
void trace_button(const key_state& key, std::uint64_t at_us) {
    static_assert(no_release_due == key_trace_no_release);
    key_trace_note(state.trace, key.down, key_state_release_due_us(key), at_us, recording_button);
}

void take_byte(unsigned char byte, std::uint64_t at_us) {
    const vt_meaning meaning = vt_keyboard_feed(byte);
    switch (meaning.what) {
        case vt_meaning::kind::button:
            waits_take(meaning.button, at_us);
            break;
        case vt_meaning::kind::reply_complete:
            state.reply_complete = true;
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
        const auto at_us = static_cast<std::uint64_t>(now_us());
        for (ssize_t i = 0; i < n; ++i) take_byte(bytes[i], at_us);
        if (static_cast<std::size_t>(n) < sizeof bytes) return;
    }
}

// After a stop, the keys are forgotten and the panel is drawn again.
bool take_continue() {
    if (!terminal_continued()) return false;
    vt_keyboard_forget_sequence();
    waits_take(key_input::release, static_cast<std::uint64_t>(now_us()));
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

void take_input_until(std::int64_t deadline_us, bool) {
    wait_and_take(deadline_us == waits_no_deadline ? no_deadline : deadline_us * ns_per_us);
}

constexpr waits_driver terminal_waits = {.now_us = now_us, .take_input_until = take_input_until};

// Takes input until the reply that closes the exchange is in, or until the
// terminal has had the time it may take to answer.
void await_reply() {
    state.reply_complete = false;
    const std::int64_t deadline = monotonic_ns() + reply_wait_ns;
    while (!state.reply_complete && monotonic_ns() < deadline) wait_and_take(deadline);
}

void negotiate(terminal_talk talk) {
    for (vt_exchange step = vt_keyboard_negotiate(talk); step.send != nullptr;
         step = vt_keyboard_negotiate_next()) {
        terminal_write(step.send, std::strlen(step.send));
        if (step.await_reply) await_reply();
    }
}

}  // namespace

void keyboard_start(terminal_talk talk) {
    vt_keyboard_reset();
    state = {};
    waits_start(terminal_waits, false, trace_button);
    if (talk == terminal_talk::nothing) return;
    // Until the terminal has answered, a way out could not tell which replies
    // are still to come, nor undo a change half made; Ctrl+C and the like
    // wait the few hundred milliseconds this takes at most.
    terminal_hold_signals(true);
    negotiate(talk);
    const vt_switched_on on = vt_keyboard_switched_on();
    terminal_note_switched_on(on);
    waits_button_exact(on.key_events);
    terminal_hold_signals(false);
}
