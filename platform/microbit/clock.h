// The board's millisecond tick: TIMER0 counts microseconds freely, and its
// compare interrupt counts each whole millisecond the counter passes. The
// interrupt is the board's one heartbeat: it samples the button too.
#pragma once

#include <cstdint>

// Starts TIMER0 and its interrupt; on_tick runs in the interrupt once for
// every millisecond counted, after the tick count has reached it.
void clock_start(void (*on_tick)());

// The tick count, as the seam answers it: whole milliseconds since start,
// wrapping at 2^32.
std::uint32_t clock_tick_ms();

// The same count in 64 bits, which never wraps, in microseconds: the time
// the button's state is told. Call with interrupts off, or from the
// interrupt.
std::uint64_t clock_now_us();

// True once the tick count has reached tick, compared as the seam compares
// ticks (platform/tick_deadline.h), as of the moment it was asked.
bool clock_reached(std::uint32_t tick);

void clock_sleep_until_tick(std::uint32_t tick);
void clock_sleep_seconds(int s);
