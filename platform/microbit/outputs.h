// The lamp and the lock on the board: each a row of the LED matrix, and the
// lock also a pin of the edge connector for a solenoid's driver.
#pragma once

#include "platform/microbit/pins.h"

// Makes every row, every column and the lock's pin an output, all low but
// the lock's row and pin while the lock is closed (nonzero).
void outputs_start(const board_pins& board, int lock_closed);

// Shows the lamp and the lock (nonzero: lit, closed).
void outputs_show(int lamp_lit, int lock_closed);
