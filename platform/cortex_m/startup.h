// What start-up asks of the chip's folder: the table of the chip's own
// interrupts, in section .vectors.chip, which the linker script puts right
// after the core's 16 vectors, where the processor reads it. Its length is
// the chip's; each entry the chip's folder does not fill is
// unexpected_interrupt.
#pragma once

using interrupt_handler = void (*)();

// A fault, or an interrupt nobody enabled: stops here, where a debugger
// finds it, rather than run on in a state nobody planned for.
[[noreturn]] void unexpected_interrupt();
//
// A chip's folder may also put functions in section .first_instructions: each
// is called first at reset, before .data and .bss are laid out, so it may rely
// only on the stack and what is in flash.
