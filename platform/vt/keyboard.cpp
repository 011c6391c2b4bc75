// The terminal's keyboard: the start-up exchange and the bytes that follow.
//
// At start-up the terminal is asked whether it speaks the kitty keyboard
// protocol; if it does, it is told to report every key's press, repeat and
// release as escape codes, and the button follows them exactly. Otherwise the
// button is inferred from the space bytes and their timing (key_state).
//
// Every sequence sent is in sequences.h, with why.

#include "platform/vt/keyboard.h"

#include <cstring>

#include "platform/vt/key_decoder.h"
#include "platform/button/key_state.h"
#include "waveform/key_trace.h"
#include "platform/vt/sequences.h"
#include "platform/platform.h"
#include "waveform/recording.h"

namespace {

// "●" is the one character of the panel whose width terminals disagree on
// (East Asian Ambiguous). Drawn at the start of the line, the cursor's column
// afterwards tells its width; the spaces then wipe it out again.
constexpr char probe_start[] = "\r";
constexpr char probe_end[] = "\x1b[6n\r  \r";

key_decoder decoder;
key_state key;
key_trace trace;  // what the dump of the run (--vcd) has been told

bool flags_heard;
int flags_reported;
bool attributes_heard;
int cursor_column;
int lamp_columns;

void apply(key_event event, std::uint64_t now_us) {
    switch (event) {
        case key_event::interrupt_press:
            terminal_act_on(job_key::interrupt);
            break;
        case key_event::quit_press:
            terminal_act_on(job_key::quit);
            break;
        case key_event::suspend_press:
            terminal_act_on(job_key::suspend);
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
            key_state_apply(key, event, now_us);
            key_trace_note(trace, key, now_us, recording_button);
            break;
    }
}

// Sends the pieces as one write, so the terminal sees the exchange whole.
template <std::size_t capacity>
struct message {
    char bytes[capacity] = "";
    std::size_t length = 0;
    void append(const char* piece) {
        const std::size_t n = std::strlen(piece);
        if (length + n >= capacity) return;
        std::memcpy(bytes + length, piece, n + 1);
        length += n;
    }
};

bool heard_attributes() { return attributes_heard; }

// Replies come in the order the queries went out, and every terminal answers
// the attributes query: its reply closes each exchange.
void exchange(const char* queries) {
    attributes_heard = false;
    terminal_send(queries);
    terminal_await(heard_attributes);
}

// One round trip asks for the keyboard flags and the lamp's width; a
// terminal that says nothing about flags before the attributes has none.
constexpr std::size_t queries_capacity = 64;
static_assert(sizeof flags_query + sizeof probe_start + sizeof lamp_glyph + sizeof probe_end +
                  sizeof attributes_query <= queries_capacity);

void ask(bool probe_width) {
    message<queries_capacity> queries;
    queries.append(flags_query);
    if (probe_width) {
        queries.append(probe_start);
        queries.append(lamp_glyph);
        queries.append(probe_end);
    }
    queries.append(attributes_query);
    exchange(queries.bytes);
    if (attributes_heard) terminal_note_answers_attributes();
    if (cursor_column == 2 || cursor_column == 3) lamp_columns = cursor_column - 1;
}

// Some multiplexers answer the query but pass no key events on: only flags
// read back as set are trusted.
constexpr std::size_t confirm_capacity = 32;
static_assert(sizeof push_key_events + sizeof flags_query + sizeof attributes_query <=
              confirm_capacity);

void switch_key_events_on() {
    terminal_note_key_events_pushed(true);
    flags_heard = false;
    message<confirm_capacity> confirm;
    confirm.append(push_key_events);
    confirm.append(flags_query);
    confirm.append(attributes_query);
    exchange(confirm.bytes);
    if (flags_heard && (flags_reported & key_event_flags) == key_event_flags) {
        key.exact = true;
    } else {
        terminal_send(pop_key_events);
        terminal_note_key_events_pushed(false);
    }
}

}  // namespace

void terminal_keyboard_reset() {
    decoder_reset(decoder);
    key_state_reset(key, false);
}

void terminal_keyboard_take(const unsigned char* bytes, std::size_t length, std::uint64_t now_us) {
    for (std::size_t i = 0; i < length; ++i) apply(decoder_feed(decoder, bytes[i]), now_us);
}

void terminal_keyboard_continued(std::uint64_t now_us) {
    decoder_reset(decoder);
    key_state_apply(key, key_event::space_release, now_us);
    key_trace_note(trace, key, now_us, recording_button);
}

void terminal_keyboard_negotiate(terminal_talk talk) {
    if (talk == terminal_talk::nothing) return;
    ask(talk == terminal_talk::queries_and_lamp_width);
    if (attributes_heard && flags_heard) switch_key_events_on();
    // Focus-out is a release: a key held while the user switches windows
    // must not stay down. A terminal that does not know the mode ignores it.
    terminal_note_focus_reporting();
    terminal_send(focus_reporting_on);
}

int terminal_keyboard_lamp_columns() { return lamp_columns; }

int terminal_keyboard_query(std::uint64_t now_us) {
    const int pressed = key_state_query(key, now_us);
    key_trace_note(trace, key, now_us, recording_button);
    return pressed;
}

bool terminal_keyboard_changed(std::uint64_t now_us) { return key_state_changed(key, now_us); }

std::uint64_t terminal_keyboard_release_due_us() { return key_state_release_due_us(key); }
