// The chip's own interrupts, as the processor finds them right after the
// core's vectors: the firmware takes two, the same numbers on both chips.

#include <cstddef>

#include "platform/cortex_m/startup.h"
#include "platform/microbit/hardware.h"
#include "platform/microbit/interrupts.h"

namespace {

#if defined(SAFE_MICROBIT_V2)
constexpr std::size_t chip_irqs = 48;  // nRF52833
#else
constexpr std::size_t chip_irqs = 32;  // nRF51822
#endif

struct chip_vector_table {
    interrupt_handler handlers[chip_irqs];
};

constexpr chip_vector_table make_vectors() {
    chip_vector_table table{};
    for (interrupt_handler& handler : table.handlers) handler = unexpected_interrupt;
    table.handlers[uart0_irq] = uart0_irq_handler;
    table.handlers[timer0_irq] = timer0_irq_handler;
    return table;
}

}  // namespace

__attribute__((section(".vectors.chip"), used)) constinit const chip_vector_table chip_vectors =
    make_vectors();
