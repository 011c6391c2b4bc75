// The keyboard as a terminal reports it: key events where the terminal
// speaks the kitty keyboard protocol, the plain byte stream where it does
// not. This is the terminal protocol every backend that talks to a terminal
// shares: what to ask at start-up, how to read the answers, and how bytes
// become the button. The backend brings the bytes in and does the waiting.
#pragma once

#include <cstddef>
#include <cstdint>

// The keys that stop the program, as the terminal driver would act on them.
enum class job_key { interrupt, quit, suspend };

// What start-up may send the terminal.
enum class terminal_talk { nothing, queries, queries_and_lamp_width };

// Forgets every key and every half-read sequence.
void terminal_keyboard_reset();

// Feeds bytes that arrived at now_us to the decoder and acts on what they
// mean: the button, the keys that stop the program, the replies to the
// start-up queries.
void terminal_keyboard_take(const unsigned char* bytes, std::size_t length, std::uint64_t now_us);

// After a stop, what came while stopped is lost: a release among it must not
// leave the key down, nor half a sequence spoil the next.
void terminal_keyboard_continued(std::uint64_t now_us);

// Asks the terminal what it can do, switches on key events and focus
// reporting where it can, and, with queries_and_lamp_width, measures how wide
// the terminal draws the lamp. With nothing it sends no byte, and the button
// is inferred from the bytes typed.
void terminal_keyboard_negotiate(terminal_talk talk);

// Columns the terminal drew the lamp in, or 0 when it did not say.
int terminal_keyboard_lamp_columns();

// The button, as key_state answers for it (see key_state.h).
int terminal_keyboard_query(std::uint64_t now_us);
bool terminal_keyboard_changed(std::uint64_t now_us);
std::uint64_t terminal_keyboard_release_due_us();

// What the backend provides.
// Raises what the terminal driver raises for the key: with key events on,
// the driver never sees Ctrl+C, Ctrl+\ or Ctrl+Z.
void terminal_act_on(job_key key);
// Writes bytes to the terminal; false when it refused them.
bool terminal_send(const char* bytes);
// Takes input until replied() is true or the reply wait is over.
void terminal_await(bool (*replied)());
// What was switched on in the terminal beyond its modes, so that a way out
// can switch it off and a continue on again.
void terminal_note_key_events_pushed(bool pushed);
void terminal_note_focus_reporting();
void terminal_note_answers_attributes();
