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

#include "platform/platform.h"
#include "platform/vt/key_decoder.h"
#include "platform/vt/key_input_of.h"
#include "platform/vt/sequences.h"

namespace {

// "●" is the one character of the panel whose width terminals disagree on
// (East Asian Ambiguous). Drawn at the start of the line, the cursor's column
// afterwards tells its width; the spaces then wipe it out again.
constexpr char probe_start[] = "\r";
constexpr char probe_end[] = "\x1b[6n\r  \r";

// What the protocol remembers: the decoder, and what the replies said.
struct vt_state {
    key_decoder decoder{};
    bool flags_heard = false;
    int flags_reported = 0;
    bool attributes_heard = false;
    int cursor_column = 0;
    int lamp_columns = 0;
};

vt_state state;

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

bool heard_attributes() { return state.attributes_heard; }

// Replies come in the order the queries went out, and every terminal answers
// the attributes query: its reply closes each exchange.
void exchange(const vt_terminal_io& io, const char* queries) {
    state.attributes_heard = false;
    io.send(queries);
    io.await(heard_attributes);
}

// One round trip asks for the keyboard flags and the lamp's width; a
// terminal that says nothing about flags before the attributes has none.
constexpr std::size_t queries_capacity = 64;
static_assert(sizeof flags_query + sizeof probe_start + sizeof lamp_glyph + sizeof probe_end +
                  sizeof attributes_query <= queries_capacity);

void ask(const vt_terminal_io& io, bool probe_width, vt_switched_on& on) {
    message<queries_capacity> queries;
    queries.append(flags_query);
    if (probe_width) {
        queries.append(probe_start);
        queries.append(lamp_glyph);
        queries.append(probe_end);
    }
    queries.append(attributes_query);
    exchange(io, queries.bytes);
    if (state.attributes_heard) on.answers_attributes = true;
    if (state.cursor_column == 2 || state.cursor_column == 3) state.lamp_columns = state.cursor_column - 1;
}

// Some multiplexers answer the query but pass no key events on: only flags
// read back as set are trusted.
constexpr std::size_t confirm_capacity = 32;
static_assert(sizeof push_key_events + sizeof flags_query + sizeof attributes_query <=
              confirm_capacity);

bool switch_key_events_on(const vt_terminal_io& io) {
    state.flags_heard = false;
    message<confirm_capacity> confirm;
    confirm.append(push_key_events);
    confirm.append(flags_query);
    confirm.append(attributes_query);
    exchange(io, confirm.bytes);
    if (state.flags_heard && (state.flags_reported & key_event_flags) == key_event_flags) return true;
    io.send(pop_key_events);
    return false;
}

}  // namespace

void vt_keyboard_reset() {
    state = {};
    decoder_reset(state.decoder);
}

vt_meaning vt_keyboard_feed(unsigned char byte) {
    const key_event event = decoder_feed(state.decoder, byte);
    switch (event) {
        case key_event::interrupt_press:
            return {.what = vt_meaning::kind::stop, .stop = job_key::interrupt};
        case key_event::quit_press:
            return {.what = vt_meaning::kind::stop, .stop = job_key::quit};
        case key_event::suspend_press:
            return {.what = vt_meaning::kind::stop, .stop = job_key::suspend};
        case key_event::flags_reply:
            state.flags_heard = true;
            state.flags_reported = state.decoder.reply_values[0];
            return {};
        case key_event::attributes_reply:
            state.attributes_heard = true;
            return {};
        case key_event::cursor_reply:
            state.cursor_column = state.decoder.reply_values[1];
            return {};
        case key_event::none:
            return {};
        default:
            return {.what = vt_meaning::kind::button, .button = key_input_of(event)};
    }
}

void vt_keyboard_forget_sequence() { decoder_reset(state.decoder); }

vt_switched_on vt_keyboard_negotiate(terminal_talk talk, const vt_terminal_io& io) {
    vt_switched_on on;
    if (talk == terminal_talk::nothing) return on;
    ask(io, talk == terminal_talk::queries_and_lamp_width, on);
    if (state.attributes_heard && state.flags_heard) on.key_events = switch_key_events_on(io);
    // Focus-out is a release: a key held while the user switches windows
    // must not stay down. A terminal that does not know the mode ignores it.
    on.focus_reporting = true;
    io.send(focus_reporting_on);
    return on;
}

int vt_keyboard_lamp_columns() { return state.lamp_columns; }
