// What every Cortex-M core has at the same place, whatever the chip around
// it: interrupts masked or taken, one interrupt line enabled, sleep, and the
// floating-point unit of the cores that have one. This file and hardware.cpp
// are the only place that touches the core's registers.
#pragma once

// hw_sleep() returns when an interrupt is pending, even while they are
// masked, which is what lets a caller check its condition and sleep without a
// wake slipping in between.
void hw_irq_enable(unsigned irq);
void hw_interrupts_off();
void hw_interrupts_on();
void hw_sleep();

// The Cortex-M4F's floating-point unit, off at reset; code built for it may
// use its registers anywhere, so start-up turns it on first.
void hw_fpu_enable();
