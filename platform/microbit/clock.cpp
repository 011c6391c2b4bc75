// The tick interrupt, which counts the milliseconds the waits sleep for
// (button.cpp drives them). Also what a debugger needs to stop the board at
// a given millisecond without stopping at every one (the player of scenarios
// in QEMU): the tick count, the millisecond to stop at, and the empty
// function the interrupt calls there.

#include "platform/microbit/clock.h"

#include "platform/microbit/hardware.h"
#include "platform/microbit/interrupts.h"
#include "platform/cortex_m/ms_counter.h"

// The tick count, as a debugger reads it: written by the interrupt alone.
extern "C" {
std::uint32_t safe_tick_ms = 0;
// The tick at which the interrupt calls safe_stop_here(), written from
// outside (a debugger); 0xFFFFFFFF: never (until the count wraps there).
// Loaded with the ELF and left alone by reset (firmware.ld), so that it may
// be written before the board starts. The firmware never writes it: on a
// board flashed from the HEX it holds whatever RAM holds, and at worst the
// empty function is called once in each turn of the count.
__attribute__((section(".debugger"))) volatile std::uint32_t safe_stop_at_ms = 0xFFFF'FFFF;
__attribute__((noinline, used)) void safe_stop_here();
}

namespace {

struct clock_state {
    ms_counter counter{};
    std::uint64_t ms = 0;  // safe_tick_ms without the wrap
    void (*on_tick)() = nullptr;
};

clock_state state;

}  // namespace

// Empty: a place to stop. The asm keeps the compiler from proving it does
// nothing and dropping the call.
void safe_stop_here() { __asm__ volatile("" ::: "memory"); }

// In this order:
// 1. Count the whole milliseconds the counter has passed (one, unless the
//    interrupt came late).
// 2. Write the compare for the next millisecond, and only then clear the
//    compare event: QEMU's timer raises the event again at once if it is
//    cleared while the compare still equals the counter. If the counter has
//    already passed the new compare, count again, so that the compare is
//    always ahead and the clock never stalls for a whole turn of the counter.
//    If safe_stop_at_ms is among the milliseconds counted, call
//    safe_stop_here() between the two, with safe_tick_ms showing it: the next
//    compare is written, so the board resumes without losing a tick, and the
//    event is still set, so QEMU has no timer armed. A timer armed while its
//    processor is stopped moves QEMU's virtual time on to its deadline, and
//    the tick after would come before the safe's work of this one.
// 3. For each millisecond counted: the tick count moves on by one, and the
//    button is sampled for it (on_tick), so a pin changed while stopped
//    counts at this tick.
// 4. Send the console's next byte if the UART has sent the last one without
//    its interrupt: QEMU's UART does so when its serial backend takes a byte
//    late (a socket whose reader lags), and the console, which sends from
//    that interrupt, would otherwise wait for good. So a lost interrupt costs
//    the console a millisecond at most. Both interrupts keep the priority
//    reset gives them, so neither handler breaks into the other.
extern "C" void timer0_irq_handler() {
    std::uint32_t passed = 0;
    bool stopped = false;
    for (;;) {
        passed += ms_counter_take(state.counter, hw_timer_now_us());
        const std::uint32_t next = ms_counter_next_us(state.counter);
        hw_timer_set_compare_us(next);
        const std::uint32_t stop_at = safe_stop_at_ms;
        if (!stopped && stop_at - safe_tick_ms - 1 < passed) {
            stopped = true;
            safe_tick_ms = stop_at;
            safe_stop_here();
            safe_tick_ms = static_cast<std::uint32_t>(state.ms);
        }
        hw_timer_clear_compare();
        if (static_cast<std::int32_t>(next - hw_timer_now_us()) > 0) break;
    }
    for (; passed > 0; --passed) {
        state.ms += 1;
        safe_tick_ms = static_cast<std::uint32_t>(state.ms);
        if (state.on_tick != nullptr) state.on_tick();
    }
    uart0_irq_handler();
}

void clock_start(void (*on_tick)()) {
    state = {};
    state.on_tick = on_tick;
    safe_tick_ms = 0;
    hw_timer_set_compare_us(ms_counter_next_us(state.counter));
    hw_timer_start();
    hw_irq_enable(timer0_irq);
}

std::uint64_t clock_now_us() { return state.ms * us_per_ms; }
