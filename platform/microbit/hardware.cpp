// Register access, from the nRF51 and nRF52833 reference manuals. Nothing
// else in the board's folder names an address; the core's own are in
// platform/cortex_m/hardware.cpp.

#include "platform/microbit/hardware.h"

#include "platform/microbit/pins.h"

namespace {

using reg = volatile std::uint32_t;

reg& at(std::uintptr_t address) { return *reinterpret_cast<reg*>(address); }

// CLOCK
constexpr std::uintptr_t clock_base = 0x4000'0000;
constexpr std::uintptr_t clock_tasks_hfclkstart = 0x000;

// GPIO, port by port
constexpr std::uintptr_t gpio_base = 0x5000'0000;
constexpr std::uintptr_t gpio_port_stride = 0x300;
constexpr std::uintptr_t gpio_outset = 0x508;
constexpr std::uintptr_t gpio_outclr = 0x50C;
constexpr std::uintptr_t gpio_in = 0x510;
constexpr std::uintptr_t gpio_pin_cnf = 0x700;
constexpr std::uint32_t pin_cnf_output = 0b11;           // DIR out, input buffer off
constexpr std::uint32_t pin_cnf_input_pull_up = 0b1100;  // DIR in, buffer on, PULL up

// UART0
constexpr std::uintptr_t uart_base = 0x4000'2000;
constexpr std::uintptr_t uart_tasks_starttx = 0x008;
constexpr std::uintptr_t uart_events_txdrdy = 0x11C;
constexpr std::uintptr_t uart_intenset = 0x304;
constexpr std::uint32_t uart_int_txdrdy = 1u << 7;
constexpr std::uintptr_t uart_enable = 0x500;
constexpr std::uint32_t uart_enabled = 4;
constexpr std::uintptr_t uart_pselrts = 0x508;
constexpr std::uintptr_t uart_pseltxd = 0x50C;
constexpr std::uintptr_t uart_pselcts = 0x510;
constexpr std::uintptr_t uart_pselrxd = 0x514;
constexpr std::uintptr_t uart_txd = 0x51C;
constexpr std::uintptr_t uart_baudrate = 0x524;
constexpr std::uintptr_t uart_config = 0x56C;
constexpr std::uint32_t pin_disconnected = 0xFFFF'FFFF;

// TIMER0
constexpr std::uintptr_t timer_base = 0x4000'8000;
constexpr std::uintptr_t timer_tasks_start = 0x000;
constexpr std::uintptr_t timer_tasks_clear = 0x00C;
constexpr std::uintptr_t timer_tasks_capture1 = 0x044;
constexpr std::uintptr_t timer_events_compare0 = 0x140;
constexpr std::uintptr_t timer_intenset = 0x304;
constexpr std::uint32_t timer_int_compare0 = 1u << 16;
constexpr std::uintptr_t timer_mode = 0x504;
constexpr std::uintptr_t timer_bitmode = 0x508;
constexpr std::uintptr_t timer_prescaler = 0x510;
constexpr std::uintptr_t timer_cc0 = 0x540;
constexpr std::uintptr_t timer_cc1 = 0x544;
constexpr std::uint32_t timer_mode_timer = 0;
constexpr std::uint32_t timer_bitmode_32 = 3;
constexpr std::uint32_t prescaler_1_mhz = 4;  // 16 MHz / 2^4

// NVMC
constexpr std::uintptr_t nvmc_base = 0x4001'E000;
constexpr std::uintptr_t nvmc_ready = 0x400;
constexpr std::uintptr_t nvmc_config = 0x504;
constexpr std::uintptr_t nvmc_erasepage = 0x508;
constexpr std::uint32_t nvmc_read_only = 0;
constexpr std::uint32_t nvmc_write_enabled = 1;
constexpr std::uint32_t nvmc_erase_enabled = 2;

reg& gpio(unsigned port, std::uintptr_t offset) {
    return at(gpio_base + port * gpio_port_stride + offset);
}
reg& pin_cnf(std::uint8_t p) { return gpio(pin_port(p), gpio_pin_cnf + 4u * (p & 31u)); }

reg& uart(std::uintptr_t offset) { return at(uart_base + offset); }
reg& timer(std::uintptr_t offset) { return at(timer_base + offset); }
reg& nvmc(std::uintptr_t offset) { return at(nvmc_base + offset); }

// It has no timeout: it returns only once READY reads nonzero, so a controller that never becomes
// ready stops the caller here.
void wait_for_flash() {
    while (nvmc(nvmc_ready) == 0) {
    }
}

// The flash is left read-only between changes, so that a stray store cannot
// change it.
[[gnu::noinline]] void change_flash(std::uint32_t mode, std::uintptr_t address, std::uint32_t value) {
    // Each step waits for READY: the mode must be in force before the store, the store itself is
    // the write or the erase, which runs while READY reads 0, and read-only is restored last. For
    // an erase, address is the ERASEPAGE register and value is the page's address.
    nvmc(nvmc_config) = mode;
    wait_for_flash();
    at(address) = value;
    wait_for_flash();
    nvmc(nvmc_config) = nvmc_read_only;
    wait_for_flash();
}

}  // namespace

// Only starts the crystal's task; it returns without waiting for the crystal to run.
void hw_clock_start_crystal() { at(clock_base + clock_tasks_hfclkstart) = 1; }

void hw_gpio_output(std::uint8_t p) { pin_cnf(p) = pin_cnf_output; }
void hw_gpio_input_pull_up(std::uint8_t p) { pin_cnf(p) = pin_cnf_input_pull_up; }
bool hw_gpio_is_high(std::uint8_t p) { return (gpio(pin_port(p), gpio_in) & pin_bit(p)) != 0; }

// OUTSET and OUTCLR change only the bits set in their masks, so the port's other pins keep their
// levels without a read-modify-write. A bit in both masks ends cleared, since the clear is written
// second.
void hw_gpio_change(unsigned port, std::uint32_t set_mask, std::uint32_t clear_mask) {
    if (set_mask != 0) gpio(port, gpio_outset) = set_mask;
    if (clear_mask != 0) gpio(port, gpio_outclr) = clear_mask;
}

// The transmit pin idles high, as a line with nothing to say does, before
// the UART takes it over.
void hw_uart_start(std::uint8_t tx_pin, std::uint32_t baud_register_value) {
    hw_gpio_change(pin_port(tx_pin), pin_bit(tx_pin), 0);
    hw_gpio_output(tx_pin);
    // The UART drives only the transmit pin; receive, RTS and CTS are left disconnected.
    uart(uart_pseltxd) = tx_pin;
    uart(uart_pselrxd) = pin_disconnected;
    uart(uart_pselrts) = pin_disconnected;
    uart(uart_pselcts) = pin_disconnected;
    uart(uart_baudrate) = baud_register_value;
    uart(uart_config) = 0;
    uart(uart_enable) = uart_enabled;
    // The stale event is cleared before its interrupt is enabled, so the first interrupt comes
    // from a byte actually sent; STARTTX comes last, once everything is configured.
    uart(uart_events_txdrdy) = 0;
    uart(uart_intenset) = uart_int_txdrdy;
    uart(uart_tasks_starttx) = 1;
}

// Once the byte has gone, TXDRDY is set, and with its interrupt enabled, that raises the UART's
// interrupt.
void hw_uart_send(char byte) { uart(uart_txd) = static_cast<unsigned char>(byte); }

// Reading and clearing together answer true once per byte sent; an event left set would raise the
// interrupt again at once.
bool hw_uart_take_sent() {
    if (uart(uart_events_txdrdy) == 0) return false;
    uart(uart_events_txdrdy) = 0;
    return true;
}

// At prescaler 4, each tick is a microsecond, so the 32-bit counter wraps after 2^32 µs, about
// 71.6 minutes. CLEAR comes before START so counting begins at 0, and the interrupt is enabled
// before the timer runs.
void hw_timer_start() {
    timer(timer_mode) = timer_mode_timer;
    timer(timer_bitmode) = timer_bitmode_32;
    timer(timer_prescaler) = prescaler_1_mhz;
    timer(timer_tasks_clear) = 1;
    timer(timer_intenset) = timer_int_compare0;
    timer(timer_tasks_start) = 1;
}

// The counter cannot be read directly: CAPTURE1 copies it into CC1. Using CC1 leaves CC0, the
// compare, untouched.
std::uint32_t hw_timer_now_us() {
    timer(timer_tasks_capture1) = 1;
    return timer(timer_cc1);
}

void hw_timer_set_compare_us(std::uint32_t at_us) { timer(timer_cc0) = at_us; }
// clock.cpp writes the next compare before calling this.
void hw_timer_clear_compare() { timer(timer_events_compare0) = 0; }

// The flash is mapped into the address space, so reading it needs no controller.
std::uint32_t hw_flash_read(std::uint32_t address) { return at(address); }

void hw_flash_write(std::uint32_t address, std::uint32_t word) {
    change_flash(nvmc_write_enabled, address, word);
}

// The page's address goes to ERASEPAGE under erase mode, which sets every bit of that page.
void hw_flash_erase_page(std::uint32_t page_address) {
    change_flash(nvmc_erase_enabled, nvmc_base + nvmc_erasepage, page_address);
}
