// What start-up asks of the chip's folder: what must happen at reset before
// anything else (chip_first_instructions), and the table of the chip's own
// interrupts, in section .vectors.chip, which the linker script puts right
// after the core's 16 vectors, where the processor reads it. Its length is
// the chip's; each entry the chip's folder does not fill is
// unexpected_interrupt.
#pragma once

using interrupt_handler = void (*)();

// A fault, or an interrupt nobody enabled: stops here, where a debugger
// finds it, rather than run on in a state nobody planned for.
[[noreturn]] void unexpected_interrupt();

// Called first at reset, before .data and .bss are set up: it may use only
// the stack and what is in flash.
void chip_first_instructions();
