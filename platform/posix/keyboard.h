// The keyboard, as the terminal reports it: key events where the terminal
// speaks the kitty keyboard protocol, the plain byte stream where it does not.
#pragma once

#include <cstdint>

// Asks the terminal what it can do, switches on key events and focus
// reporting where it can, and, when probe_width is set, measures how wide
// the terminal draws the lamp's "●".
void keyboard_start(bool probe_width);

// Columns the terminal drew "●" in, or 0 when it did not say.
int keyboard_probed_lamp_columns();

// Blocks until the monotonic clock reaches deadline_ns, taking keys as they
// arrive, so their timing is known and the stopping keys act at once.
void keyboard_wait_until(std::int64_t deadline_ns);
