// The core's registers, from the ARMv6-M and ARMv7-M architecture manuals.

#include "platform/cortex_m/hardware.h"

#include <cstdint>

namespace {

using reg = volatile std::uint32_t;

reg& at(std::uintptr_t address) { return *reinterpret_cast<reg*>(address); }

constexpr std::uintptr_t nvic_iser = 0xE000'E100;
constexpr std::uintptr_t scb_cpacr = 0xE000'ED88;
constexpr std::uint32_t cpacr_cp10_cp11_full = 0xFu << 20;

}  // namespace

void hw_irq_enable(unsigned irq) { at(nvic_iser) = 1u << irq; }

// Each is a compiler barrier too: what an interrupt handler changed is read
// afresh after it.
void hw_interrupts_off() { __asm__ volatile("cpsid i" ::: "memory"); }
void hw_interrupts_on() { __asm__ volatile("cpsie i" ::: "memory"); }
void hw_sleep() { __asm__ volatile("dsb\n\twfi" ::: "memory"); }

void hw_fpu_enable() {
    at(scb_cpacr) |= cpacr_cp10_cp11_full;
    __asm__ volatile("dsb\n\tisb" ::: "memory");
}
