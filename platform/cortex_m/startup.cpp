// What runs before main on any Cortex-M: the core's part of the vector table
// the processor reads at reset, and the reset handler that lays out memory as
// C++ expects it. No vendor code: the table's layout is the architecture's;
// the chip's interrupts follow it in a table of the chip's folder (startup.h).

#include <cstddef>
#include <cstdint>

#include "platform/cortex_m/hardware.h"
#include "platform/cortex_m/startup.h"

// From the linker script.
extern "C" {
extern std::uint32_t stack_bottom[], stack_top[];
extern std::uint32_t data_load[], data_start[], data_end[];
extern std::uint32_t bss_start[], bss_end[];
extern void (*first_instructions_start[])();
extern void (*first_instructions_end[])();
extern void (*init_array_start[])();
extern void (*init_array_end[])();
}

int main();

namespace {

constexpr std::size_t core_vectors = 16;

// The stack is filled with this at reset, so that a debugger can tell how
// deep it has ever been (the first word from the bottom that differs).
constexpr std::uint32_t stack_paint = 0x5AFE'5AFE;
// Room left unpainted below reset's own frame.
constexpr std::uintptr_t reset_frame_margin = 64;

// What the chip must do first, then the stack's paint below this frame, .data
// from its image in flash, .bss zeroed, then the constructors, and the safe.
[[noreturn]] void reset() {
#if defined(__ARM_FP)
    hw_fpu_enable();
#endif
    for (auto first = first_instructions_start; first < first_instructions_end; ++first) (*first)();
    const auto paint_end =
        reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) - reset_frame_margin;
    for (std::uint32_t* to = stack_bottom; reinterpret_cast<std::uintptr_t>(to) < paint_end;)
        *to++ = stack_paint;
    for (std::uint32_t *from = data_load, *to = data_start; to < data_end;) *to++ = *from++;
    for (std::uint32_t* to = bss_start; to < bss_end;) *to++ = 0;
    for (auto constructor = init_array_start; constructor < init_array_end; ++constructor)
        (*constructor)();
    main();
    unexpected_interrupt();
}

struct vector_table {
    std::uint32_t* initial_stack;
    interrupt_handler handlers[core_vectors - 1];
};

constexpr vector_table make_vectors() {
    vector_table table{stack_top, {}};
    for (interrupt_handler& handler : table.handlers) handler = unexpected_interrupt;
    table.handlers[0] = reset;
    return table;
}

}  // namespace

void unexpected_interrupt() {
    for (;;) hw_sleep();
}

// Placed at address 0 by the linker script.
__attribute__((section(".vectors"), used)) constinit const vector_table vectors = make_vectors();
