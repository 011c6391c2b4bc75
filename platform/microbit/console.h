// The board's console: UART0 at 115200 baud, 8N1, which the board's USB
// interface shows the computer as a serial port. The texts go out in UTF-8.
#pragma once

#include <cstddef>

#include "platform/microbit/pins.h"
#include "platform/text/text_encoding.h"

void console_start(const board_pins& board);

// Queues bytes for the UART, each line feed as a carriage return and a line
// feed, as a terminal's driver sends them. Returns once the last byte is
// queued; sleeps while the queue is full.
void console_write(const char* bytes, std::size_t length);

// The texts go out in UTF-8, the lamp taken to be one column wide.
text_form console_text_form();
