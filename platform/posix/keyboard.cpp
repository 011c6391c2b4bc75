// The button, read from the terminal.
//
// At start-up the terminal is asked whether it speaks the kitty keyboard
// protocol; if it does, it is told to report every key's press, repeat and
// release as escape codes, and the button follows them exactly. Otherwise the
// button is inferred from the space bytes and their timing (key_state). Input
// is taken whenever the program waits, not only when it polls, so the bytes'
// timing is known and Ctrl+C works even during a five-minute penalty.
//
// Nothing spins: every wait blocks in ppoll until input arrives or its
// deadline passes.

#include "platform/posix/keyboard.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/key_decoder.h"
#include "platform/key_state.h"
#include "platform/key_trace.h"
#include "platform/posix/backend.h"
#include "platform/posix/clock.h"
#include "platform/posix/output.h"
#include "platform/posix/sequences.h"
#include "platform/posix/terminal.h"
#include "platform/recording.h"

namespace {

constexpr std::int64_t ns_per_us = 1'000;
constexpr std::int64_t ns_per_ms = 1'000'000;

// A terminal that has not answered in time never will, and the safe starts
// without what it would have said.
constexpr std::int64_t reply_wait_ns = reply_wait_ms * ns_per_ms;

// "●" is the one character of the panel whose width terminals disagree on
// (East Asian Ambiguous). Drawn at the start of the line, the cursor's column
// afterwards tells its width; the spaces then wipe it out again.
constexpr char lamp_probe_text[] = "●";
constexpr char probe_start[] = "\r";
constexpr char probe_end[] = "\x1b[6n\r  \r";

constexpr std::size_t read_chunk = 256;

// The kernel lets a poll's timeout run late by up to this fraction of it: a
// thousandth, or a two-hundredth for a process run with nice.
constexpr std::int64_t poll_lateness_divisor = 200;

key_decoder decoder;
key_state key;
std::int64_t last_query_ms = -1;
key_trace trace;  // what the dump of the run (--vcd) has been told

constexpr std::int64_t no_deadline = INT64_MAX;

bool flags_heard;
int flags_reported;
bool attributes_heard;
int cursor_column;
int lamp_columns;

void apply(key_event event, std::int64_t now_ns) {
    switch (event) {
        // With key events on, the terminal driver never sees Ctrl+C, Ctrl+
        // backslash or Ctrl+Z; raising the signal it would have raised keeps
        // them doing what they always do.
        case key_event::interrupt_press:
            terminal_signal_job(SIGINT);
            break;
        case key_event::quit_press:
            terminal_signal_job(SIGQUIT);
            break;
        case key_event::suspend_press:
            terminal_signal_job(SIGTSTP);
            break;
        case key_event::flags_reply:
            flags_heard = true;
            flags_reported = decoder.reply_values[0];
            break;
        case key_event::attributes_reply:
            attributes_heard = true;
            break;
        case key_event::cursor_reply:
            cursor_column = decoder.reply_values[1];
            break;
        default:
            key_state_apply(key, event, static_cast<std::uint64_t>(now_ns / ns_per_us));
            key_trace_note(trace, key, static_cast<std::uint64_t>(now_ns / ns_per_us), recording_button);
            break;
    }
}

// Reads everything the terminal has sent. A pseudo-terminal whose other end
// has closed reads as EIO.
void take_input() {
    unsigned char bytes[read_chunk];
    for (;;) {
        const ssize_t n = read(terminal_fd(), bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EIO) terminal_gone();
        if (n <= 0) return;
        const std::int64_t now_ns = monotonic_ns();
        for (ssize_t i = 0; i < n; ++i) apply(decoder_feed(decoder, bytes[i]), now_ns);
        if (static_cast<std::size_t>(n) < sizeof bytes) return;
    }
}

// After a stop, what came while stopped, or went to the stop's own exchange
// with the terminal, is lost: a release among it must not leave the key down,
// nor half a sequence spoil the next. The panel is drawn again.
bool take_continue() {
    if (!terminal_continued()) return false;
    decoder_reset(decoder);
    const auto now_us = static_cast<std::uint64_t>(monotonic_ns() / ns_per_us);
    key_state_apply(key, key_event::space_release, now_us);
    key_trace_note(trace, key, now_us, recording_button);
    output_redraw_status();
    return true;
}

// Waits for input until deadline_ns at the latest (no_deadline: for as long
// as it takes), then takes what came. A hang-up ends the program; a continue
// ends the wait. The continue is looked for with the terminal's signals held
// and ppoll lets them in, so one that comes just before the wait still ends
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
    const struct timespec timeout {static_cast<time_t>(left / 1'000'000'000),
                                   static_cast<long>(left % 1'000'000'000)};
    struct pollfd p {terminal_fd(), POLLIN, 0};
    sigset_t open_mask;
    sigprocmask(SIG_BLOCK, &terminal_signal_set(), &open_mask);
    const bool continued = take_continue();
    const int ready =
        continued ? 0 : ppoll(&p, 1, deadline_ns == no_deadline ? nullptr : &timeout, &open_mask);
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
        if (key_state_changed(key, static_cast<std::uint64_t>(now_ns / ns_per_us))) return;
        if (now_ns >= deadline_ns) return;
        const std::uint64_t release_us = key_state_release_due_us(key);
        const std::int64_t release_ns =
            release_us == no_release_due ? no_deadline : static_cast<std::int64_t>(release_us) * ns_per_us;
        wait_and_take(release_ns < deadline_ns ? release_ns : deadline_ns);
    }
}

bool send(const char* bytes) { return terminal_write(bytes, std::strlen(bytes)); }

// Takes input until the terminal's reply to the attributes query arrives or
// the wait is over. Replies come in the order the queries went out.
void await_attributes() {
    attributes_heard = false;
    const std::int64_t deadline = monotonic_ns() + reply_wait_ns;
    while (!attributes_heard && monotonic_ns() < deadline) wait_and_take(deadline);
}

void negotiate(bool probe_width) {
    // One round trip asks for the keyboard flags and the lamp's width; the
    // attributes query that ends it is one every terminal answers, so a
    // terminal that says nothing about flags before it has none.
    char queries[sizeof flags_query + sizeof probe_start + sizeof lamp_probe_text +
                 sizeof probe_end + sizeof attributes_query] = "";
    std::strcat(queries, flags_query);
    if (probe_width) {
        std::strcat(queries, probe_start);
        std::strcat(queries, lamp_probe_text);
        std::strcat(queries, probe_end);
    }
    std::strcat(queries, attributes_query);
    send(queries);
    await_attributes();
    if (attributes_heard) terminal_note_answers_attributes();
    if (cursor_column == 2 || cursor_column == 3) lamp_columns = cursor_column - 1;

    if (attributes_heard && flags_heard) {
        // Some multiplexers answer the query but pass no key events on: only
        // flags read back as set are trusted.
        terminal_note_key_events_pushed(true);
        flags_heard = false;
        char confirm[sizeof push_key_events + sizeof flags_query + sizeof attributes_query] = "";
        std::strcat(confirm, push_key_events);
        std::strcat(confirm, flags_query);
        std::strcat(confirm, attributes_query);
        send(confirm);
        await_attributes();
        if (flags_heard && (flags_reported & key_event_flags) == key_event_flags) {
            key.exact = true;
        } else {
            send(pop_key_events);
            terminal_note_key_events_pushed(false);
        }
    }

    // Focus-out is a release: a key held while the user switches windows
    // must not stay down. A terminal that does not know the mode ignores it.
    terminal_note_focus_reporting();
    send(focus_reporting_on);
}

}  // namespace

void keyboard_start(terminal_talk talk) {
    decoder_reset(decoder);
    key_state_reset(key, false);
    if (talk == terminal_talk::nothing) return;
    // Until the terminal has answered, a way out could not tell which replies
    // are still to come, nor undo a change half made; Ctrl+C and the like
    // wait the few hundred milliseconds this takes at most.
    terminal_hold_signals(true);
    negotiate(talk == terminal_talk::queries_and_lamp_width);
    terminal_hold_signals(false);
}

int keyboard_probed_lamp_columns() { return lamp_columns; }

void keyboard_wait_until(std::int64_t deadline_ns) {
    while (monotonic_ns() < deadline_ns) wait_and_take(deadline_ns);
}

// Paced as the contract in platform.h says. A poll answers from what the
// last wait took in: what came since then wakes the next wait at once.
int posix_button_query() {
    const std::int64_t now_ms = monotonic_ns() / ns_per_ms;
    if (now_ms == last_query_ms) wait_and_take((now_ms + 1) * ns_per_ms);
    last_query_ms = now_ms;
    const auto now_us = static_cast<std::uint64_t>(monotonic_ns() / ns_per_us);
    const int pressed = key_state_query(key, now_us);
    key_trace_note(trace, key, now_us, recording_button);
    return pressed;
}

void posix_wait_for_button_until(std::uint32_t tick) {
    wait_for_key_change(tick_deadline_ns(tick));
}

void posix_wait_for_button() { wait_for_key_change(no_deadline); }
