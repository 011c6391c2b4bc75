// The lamp patterns through which the safe answers the user.
#pragma once

// Flashes the lamp: lit for on_ms, dark for off_ms, flashes times over.
void blink(int flashes, int on_ms, int off_ms);

// Ten rapid flashes, one second in all: the safe refused what was entered.
void signal_error();

// The lamp lit for one second: the safe took what was entered.
void flash_ack();
