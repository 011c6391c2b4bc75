// The few registers of the nRF51822 (micro:bit v1) and nRF52833 (micro:bit v2)
// that the board's backend uses, each behind a small function, and the
// core's (platform/cortex_m/hardware.h). These files are the only place that
// touches a register; everything above them is plain code that also builds
// on the host.
//
// Both chips keep GPIO P0, UART0 and TIMER0 at the same addresses with the same
// register offsets; the v2's second GPIO port, P1, sits 0x300 above P0.
// Pins are numbered as the chips' PSEL registers number them: the port in
// bit 5, the pin within it in bits 0-4.
#pragma once

#include <cstdint>

#include "platform/cortex_m/hardware.h"

// The interrupts the firmware takes; the same numbers on both chips.
inline constexpr unsigned uart0_irq = 2;
inline constexpr unsigned timer0_irq = 8;

// Starts the crystal oscillator, so that the timer and the baud rate keep to
// its accuracy rather than the internal RC's once it runs. Does not wait: the
// chip switches over by itself when the crystal is stable.
void hw_clock_start_crystal();

// GPIO. A port's outputs are changed together, through its set and clear
// registers, so that no other pin of the port is touched.
void hw_gpio_output(std::uint8_t pin);
void hw_gpio_input_pull_up(std::uint8_t pin);
bool hw_gpio_is_high(std::uint8_t pin);
void hw_gpio_change(unsigned port, std::uint32_t set_mask, std::uint32_t clear_mask);

// UART0, 8N1 with no flow control, transmitter only. hw_uart_send() hands over
// one byte; TXDRDY says when the next may go, and raises UART0's interrupt.
void hw_uart_start(std::uint8_t tx_pin, std::uint32_t baud_register_value);
void hw_uart_send(char byte);
bool hw_uart_take_sent();  // true once per byte sent; clears the event

// TIMER0 as a free-running 32-bit count of microseconds, with compare 0
// raising its interrupt. The count is read through capture register 1, by
// the interrupt handler alone, so that nothing else can disturb a reading.
void hw_timer_start();
std::uint32_t hw_timer_now_us();
void hw_timer_set_compare_us(std::uint32_t at_us);
void hw_timer_clear_compare();

// The flash, through the NVMC, which the same registers drive on both chips.
// A write only clears bits of its word, an erase sets all of its page's; each
// returns once the flash is done, which stalls the processor meanwhile.
std::uint32_t hw_flash_read(std::uint32_t address);
void hw_flash_write(std::uint32_t address, std::uint32_t word);
void hw_flash_erase_page(std::uint32_t page_address);
