// Button A, sampled on every millisecond tick and debounced, kept as the
// seam's button: down now, or went down since the previous query.
#pragma once

#include <cstdint>

#include "platform/microbit/pins.h"

// Configures the button's pin; the button starts up.
void button_start(const board_pins& board);

// One millisecond's sample, from the tick interrupt.
void button_sample();

int button_query();
void button_wait_until(std::uint32_t tick);
void button_wait();
