// Sleeping until something an interrupt brings about. The condition is looked
// at with interrupts masked, and the processor sleeps still masked: an
// interrupt that comes between the look and the sleep leaves its handler
// pending, which wakes the sleep at once, and runs as soon as interrupts are
// taken again. So no wake is lost and nothing spins.
#pragma once

#include "platform/cortex_m/hardware.h"

// Sleeps until done() holds, then runs then() before any handler can change
// what done() saw. Both run with interrupts masked.
template <typename Condition, typename Then>
void sleep_until(Condition done, Then then) {
    hw_interrupts_off();
    while (!done()) {
        hw_sleep();
        hw_interrupts_on();
        hw_interrupts_off();
    }
    then();
    hw_interrupts_on();
}

template <typename Condition>
void sleep_until(Condition done) {
    sleep_until(done, [] {});
}

// Runs what with interrupts masked, so that it sees and changes state shared
// with a handler as one step.
template <typename What>
auto with_interrupts_off(What what) {
    hw_interrupts_off();
    const auto result = what();
    hw_interrupts_on();
    return result;
}
