// The keyboard, as the terminal reports it: key events where the terminal
// speaks the kitty keyboard protocol, the plain byte stream where it does not.
#pragma once

#include <cstdint>

// What start-up may send the terminal.
enum class terminal_talk { nothing, queries, queries_and_lamp_width };

// Asks the terminal what it can do, switches on key events and focus
// reporting where it can, and, with queries_and_lamp_width, measures how wide
// the terminal draws the lamp's "●". With nothing it sends no byte, and the
// button is inferred from the bytes typed.
void keyboard_start(terminal_talk talk);

// Columns the terminal drew "●" in, or 0 when it did not say.
int keyboard_probed_lamp_columns();

// Blocks until the monotonic clock reaches deadline_ns, taking keys as they
// arrive, so their timing is known and the stopping keys act at once.
void keyboard_wait_until(std::int64_t deadline_ns);
