// What each board wires where, and what the panel's lamp and lock make of
// it. Pure code, tested on the host.
//
// Pins are numbered as the chips' PSEL registers number them: the port in
// bit 5, the pin within the port in bits 0-4 (P1.05 is 37).
//
// The LED matrix lights an LED when its row is driven high and its column
// low. The panel drives every column low once and for all, and shows the
// lamp and the lock each on a whole row of its own, so there is nothing to
// multiplex: an output is a row's level, as steady as the state it shows.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::uint8_t pin(unsigned port, unsigned number) {
    return static_cast<std::uint8_t>(port << 5 | number);
}
constexpr unsigned pin_port(std::uint8_t p) { return p >> 5; }
constexpr std::uint32_t pin_bit(std::uint8_t p) { return 1u << (p & 31u); }

inline constexpr std::size_t max_rows = 5;
inline constexpr std::size_t max_columns = 9;
inline constexpr unsigned port_count = 2;

struct board_pins {
    std::uint8_t button;  // button A: low while pressed
    std::uint8_t uart_tx;
    std::uint8_t lamp_row;
    std::uint8_t lock_row;
    std::uint8_t lock_out;  // edge connector pin 0: high while the lock is closed
    std::uint8_t rows[max_rows];
    std::size_t row_count;
    std::uint8_t columns[max_columns];
    std::size_t column_count;
};

// micro:bit v1 (nRF51822): the 5x5 LEDs are wired as 3 rows of 9 columns.
// Electrical row 1 lights the display's fourth line and 4 LEDs more (the
// first line's ends and middle, the third line's second); row 3 lights its
// second line and 4 more (the fifth line's ends and middle, the third line's
// fourth). Row 2's 7 LEDs lie between the two, so it stays dark.
inline constexpr board_pins microbit_v1 = {
    .button = pin(0, 17),
    .uart_tx = pin(0, 24),
    .lamp_row = pin(0, 13),
    .lock_row = pin(0, 15),
    .lock_out = pin(0, 3),
    .rows = {pin(0, 13), pin(0, 14), pin(0, 15)},
    .row_count = 3,
    .columns = {pin(0, 4), pin(0, 5), pin(0, 6), pin(0, 7), pin(0, 8), pin(0, 9), pin(0, 10),
                pin(0, 11), pin(0, 12)},
    .column_count = 9,
};

// micro:bit v2 (nRF52833): a true 5x5 matrix; the lamp is the top row, the
// lock the bottom one. Edge connector pin 0 is P0.02 on this board.
inline constexpr board_pins microbit_v2 = {
    .button = pin(0, 14),
    .uart_tx = pin(0, 6),
    .lamp_row = pin(0, 21),
    .lock_row = pin(0, 19),
    .lock_out = pin(0, 2),
    .rows = {pin(0, 21), pin(0, 22), pin(0, 15), pin(0, 24), pin(0, 19)},
    .row_count = 5,
    .columns = {pin(0, 28), pin(0, 11), pin(0, 31), pin(1, 5), pin(0, 30)},
    .column_count = 5,
};

// The levels to write, port by port: each mask's bits are the pins to drive
// high (set) or low (clear).
struct port_levels {
    std::uint32_t set[port_count];
    std::uint32_t clear[port_count];
};

// The panel showing the lamp and the lock (nonzero: lit, closed): their rows
// and the lock's output high or low, every other row and every column low.
port_levels panel_levels(const board_pins& board, int lamp_lit, int lock_closed);
