// Bytes wait in a small queue and the UART's interrupt sends each as the one
// before it has gone, so that a status line costs the safe no time of its
// own: at 115200 baud its 20 bytes take about 1.7 ms on the wire. Should
// that interrupt never come (QEMU loses it), the tick sends the next byte
// (clock.cpp).

#include "platform/microbit/console.h"

#include <cstdint>

#include "platform/microbit/hardware.h"
#include "platform/microbit/interrupts.h"
#include "platform/cortex_m/sleep.h"
#include "platform/text/text_encoding.h"

namespace {

// BAUDRATE's value for 115200 baud, the same on both chips.
constexpr std::uint32_t baud_115200 = 0x01D7'E000;

// A status line (20 bytes) and more; the start screen waits for room.
constexpr std::uint32_t queue_size = 32;

// No probe can be answered on a serial line the safe only writes to, so the
// lamp's glyph is taken to be one column wide, as a terminal that answers
// no probe is taken to draw it (and as most draw it): the panel pads it with
// a space to the two columns of its layout, and the bytes are those the
// terminal gets when its probe finds one column.
constexpr int lamp_columns = 1;

struct console_state {
    char queue[queue_size]{};
    std::uint32_t queued = 0;  // bytes put in, by the writer
    std::uint32_t sent = 0;    // bytes handed to the UART, by its interrupt
    bool sending = false;      // the UART holds a byte not yet gone
};

console_state state;

void put(char byte) {
    sleep_until([] { return !state.sending || state.queued - state.sent < queue_size; },
                [byte] {
                    if (state.sending) {
                        state.queue[state.queued++ % queue_size] = byte;
                    } else {
                        state.sending = true;
                        hw_uart_send(byte);
                    }
                });
}

}  // namespace

extern "C" void uart0_irq_handler() {
    if (!hw_uart_take_sent()) return;
    if (state.sent == state.queued) {
        state.sending = false;
        return;
    }
    hw_uart_send(state.queue[state.sent++ % queue_size]);
}

void console_start(const board_pins& board) {
    state = {};
    hw_uart_start(board.uart_tx, baud_115200);
    hw_irq_enable(uart0_irq);
}

void console_write(const char* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (bytes[i] == '\n') put('\r');
        put(bytes[i]);
    }
}

text_form console_text_form() { return {.encoding = output_encoding::utf8, .lamp_columns = lamp_columns}; }
