/*
 * Builds, for one board and the lamp's and lock's states, the set and clear masks per port that
 * the outputs write; drive() puts a pin in one mask and takes it out of the other, so a later call
 * for the same pin wins.
 */
#include "platform/microbit/pins.h"

namespace {

void drive(port_levels& levels, std::uint8_t p, bool high) {
    const unsigned port = pin_port(p);
    if (high) {
        levels.set[port] |= pin_bit(p);
        levels.clear[port] &= ~pin_bit(p);
    } else {
        levels.clear[port] |= pin_bit(p);
        levels.set[port] &= ~pin_bit(p);
    }
}

}  // namespace

port_levels panel_levels(const board_pins& board, int lamp_lit, int lock_closed) {
    port_levels levels{};
    for (std::size_t i = 0; i < board.row_count; ++i) drive(levels, board.rows[i], false);
    for (std::size_t i = 0; i < board.column_count; ++i) drive(levels, board.columns[i], false);
    // The lamp's and lock's rows are also among board.rows, so these calls must follow the all-low
    // pass to override it.
    drive(levels, board.lamp_row, lamp_lit != 0);
    drive(levels, board.lock_row, lock_closed != 0);
    drive(levels, board.lock_out, lock_closed != 0);
    return levels;
}
