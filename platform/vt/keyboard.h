// The keyboard as a terminal reports it: key events where the terminal
// speaks the kitty keyboard protocol, the plain byte stream where it does
// not. This is the protocol every backend that talks to a terminal shares:
// what to ask at start-up, how to read the answers, and what each byte means.
//
// It does no I/O of its own, never blocks and calls nothing a backend must
// define. Bytes come in one at a time and what they mean comes out, for the
// backend to act on (the button's state, a key that stops the program, a
// reply complete); the start-up exchange says what to send, step by step,
// and the backend sends it and runs the loop that takes the replies in. No
// OS header.
#pragma once

#include <cstdint>

#include "platform/button/key_state.h"

// The keys that stop the program, as the terminal driver would act on them.
enum class job_key : std::uint8_t { interrupt, quit, suspend };

// What start-up may send the terminal.
enum class terminal_talk { nothing, queries, queries_and_lamp_width };

// What one byte from the terminal means to the backend: nothing yet (part of
// a sequence, a reply, another key), something for the button's state, a
// key that stops the program, which the terminal driver never saw because
// key events were on, or the end of the reply that closes a start-up
// exchange.
struct vt_meaning {
    enum class kind : std::uint8_t { nothing, button, stop, reply_complete };
    kind what = kind::nothing;
    key_input button = key_input::other;
    job_key stop = job_key::interrupt;
};

// One step of the start-up exchange: bytes for the backend to send, in one
// write, and whether to take input then until the feed says reply_complete
// or reply_wait_ms (sequences.h) has passed. No bytes: the exchange is over.
struct vt_exchange {
    const char* send = nullptr;
    bool await_reply = false;
};

// What start-up switched on in the terminal beyond its modes, so that a way
// out can switch it off and a continue on again.
struct vt_switched_on {
    bool key_events = false;          // the kitty keyboard protocol's flags pushed
    bool focus_reporting = false;
    bool answers_attributes = false;  // its replies can be awaited at a way out
};

// Forgets every half-read sequence and every reply heard.
void vt_keyboard_reset();

// Decodes one byte that arrived from the terminal. Replies to the start-up
// queries are taken in here.
vt_meaning vt_keyboard_feed(unsigned char byte);

// After a stop, what came while stopped is lost: half a sequence must not
// spoil the next.
void vt_keyboard_forget_sequence();

// Asks the terminal what it can do, switches on key events and focus
// reporting where it can, and, with queries_and_lamp_width, measures how wide
// the terminal draws the lamp: returns the first step, and
// vt_keyboard_negotiate_next() each one after, once the previous one is sent
// and its reply is in or the wait for it over. With nothing there is no
// step, and the button is inferred from the bytes typed.
vt_exchange vt_keyboard_negotiate(terminal_talk talk);
vt_exchange vt_keyboard_negotiate_next();

// What the exchange switched on, once it is over. The key state is exact
// (key events) when key_events is set.
vt_switched_on vt_keyboard_switched_on();

// Columns the terminal drew the lamp in, or 0 when it did not say.
int vt_keyboard_lamp_columns();
