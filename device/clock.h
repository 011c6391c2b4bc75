// Time as the safe measures it: signed 32-bit milliseconds since start-up.
#pragma once

#include <cstdint>

// Start-up: reads the tick count that every later time is measured from.
void clock_start();

int elapsed_ms();

// Milliseconds from an earlier elapsed_ms() reading to a new reading. The
// difference is taken modulo 2^32, so it stays right when elapsed_ms() itself
// passes the signed limit after about 24.8 days.
int ms_since(int start);

// The tick count at which ms milliseconds will have passed since the
// elapsed_ms() reading start.
std::uint32_t tick_after(int start, int ms);

void wait_ms(int ms);
void pause_seconds(int s);
