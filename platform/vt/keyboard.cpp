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

// Sends the pieces as one write, so the terminal sees the exchange whole.
constexpr std::size_t queries_capacity = 64;

struct message {
    char bytes[queries_capacity] = "";
    std::size_t length = 0;
    void append(const char* piece) {
        const std::size_t n = std::strlen(piece);
        if (length + n >= queries_capacity) return;
        std::memcpy(bytes + length, piece, n + 1);
        length += n;
    }
};

// Where the start-up exchange has got to: what was last sent.
enum class step : std::uint8_t { done, asked, confirmed, popped };

// What the protocol remembers: the decoder, what the replies said, and the
// start-up exchange under way.
struct vt_state {
    key_decoder decoder{};
    bool flags_heard = false;
    int flags_reported = 0;
    bool attributes_heard = false;
    int cursor_column = 0;
    int lamp_columns = 0;
    step at = step::done;
    message queries{};
    vt_switched_on on{};
};

vt_state state;

// Replies come in the order the queries went out, and every terminal answers
// the attributes query: its reply closes each exchange.
vt_exchange awaiting(const char* queries) {
    state.attributes_heard = false;
    return {.send = queries, .await_reply = true};
}

vt_exchange told(const char* bytes) { return {.send = bytes, .await_reply = false}; }

// One round trip asks for the keyboard flags and the lamp's width; a
// terminal that says nothing about flags before the attributes has none.
static_assert(sizeof flags_query + sizeof probe_start + sizeof lamp_glyph + sizeof probe_end +
                  sizeof attributes_query <= queries_capacity);

vt_exchange ask(bool probe_width) {
    state.queries = {};
    state.queries.append(flags_query);
    if (probe_width) {
        state.queries.append(probe_start);
        state.queries.append(lamp_glyph);
        state.queries.append(probe_end);
    }
    state.queries.append(attributes_query);
    state.at = step::asked;
    return awaiting(state.queries.bytes);
}

void take_answers() {
    if (state.attributes_heard) state.on.answers_attributes = true;
    if (state.cursor_column == 2 || state.cursor_column == 3) state.lamp_columns = state.cursor_column - 1;
}

// Some multiplexers answer the query but pass no key events on: only flags
// read back as set are trusted.
static_assert(sizeof push_key_events + sizeof flags_query + sizeof attributes_query <=
              queries_capacity);

vt_exchange switch_key_events_on() {
    state.flags_heard = false;
    state.queries = {};
    state.queries.append(push_key_events);
    state.queries.append(flags_query);
    state.queries.append(attributes_query);
    state.at = step::confirmed;
    return awaiting(state.queries.bytes);
}

bool key_events_confirmed() {
    return state.flags_heard && (state.flags_reported & key_event_flags) == key_event_flags;
}

// Focus-out is a release: a key held while the user switches windows must
// not stay down. A terminal that does not know the mode ignores it.
vt_exchange switch_focus_reporting_on() {
    state.on.focus_reporting = true;
    state.at = step::done;
    return told(focus_reporting_on);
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
            return {.what = vt_meaning::kind::reply_complete};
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

vt_exchange vt_keyboard_negotiate(terminal_talk talk) {
    state.on = {};
    if (talk == terminal_talk::nothing) {
        state.at = step::done;
        return {};
    }
    return ask(talk == terminal_talk::queries_and_lamp_width);
}

// Each step decides from what the previous one's replies said.
vt_exchange vt_keyboard_negotiate_next() {
    switch (state.at) {
        case step::asked:
            take_answers();
            if (state.attributes_heard && state.flags_heard) return switch_key_events_on();
            return switch_focus_reporting_on();
        case step::confirmed:
            state.on.key_events = key_events_confirmed();
            if (state.on.key_events) return switch_focus_reporting_on();
            state.at = step::popped;
            return told(pop_key_events);
        case step::popped:
            return switch_focus_reporting_on();
        case step::done:
            break;
    }
    return {};
}

vt_switched_on vt_keyboard_switched_on() { return state.on; }

int vt_keyboard_lamp_columns() { return state.lamp_columns; }
