// The keyboard on the controlling terminal.
#pragma once

#include <cstdint>

#include "platform/vt/keyboard.h"

// Sets up the keyboard, talking to the terminal as far as talk allows.
void keyboard_start(terminal_talk talk);

// Blocks until the monotonic clock reaches deadline_ns, taking keys as they
// arrive, so their timing is known and the stopping keys act at once.
void keyboard_wait_until(std::int64_t deadline_ns);
