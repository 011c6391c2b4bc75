// Button A, sampled on every millisecond tick and debounced, and the driver
// of the shared waits (platform/button/waits.h), which keep it as the seam's
// button: down now, or went down since the previous query.
#pragma once

#include <cstdint>

#include "platform/microbit/pins.h"

// Configures the button's pin and starts the waits on the board's clock;
// the button starts up.
void button_start(const board_pins& board);

// One millisecond's sample, from the tick interrupt.
void button_sample();
