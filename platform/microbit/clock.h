// The board's millisecond tick: TIMER0 counts microseconds freely, and its
// compare interrupt counts each whole millisecond the counter passes. The
// interrupt is the board's one heartbeat: it samples the button too, and
// sends a console byte whose UART interrupt never came.
#pragma once

#include <cstdint>

// Starts TIMER0 and its interrupt; on_tick runs in the interrupt once for
// every millisecond counted, after the tick count has reached it.
void clock_start(void (*on_tick)());

// The milliseconds counted since start, in 64 bits, which never wrap, and
// in microseconds: the clock the waits read, whose whole milliseconds are
// the tick count. Call with interrupts off, or from the interrupt.
std::uint64_t clock_now_us();
