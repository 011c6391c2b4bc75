// The keyboard on the controlling terminal.
#pragma once

#include <cstdint>

#include "platform/vt/keyboard.h"

// Sets up the keyboard, talking to the terminal as far as talk allows.
void keyboard_start(terminal_talk talk);
