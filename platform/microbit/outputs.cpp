#include "platform/microbit/outputs.h"

#include "platform/microbit/hardware.h"

namespace {

const board_pins* wired = nullptr;

void apply(const port_levels& levels) {
    for (unsigned port = 0; port < port_count; ++port)
        hw_gpio_change(port, levels.set[port], levels.clear[port]);
}

}  // namespace

// Levels first, then directions, so that no pin shows a stray level on the
// way.
void outputs_start(const board_pins& board, int lock_closed) {
    wired = &board;
    apply(panel_levels(board, 0, lock_closed));
    for (std::size_t i = 0; i < board.row_count; ++i) hw_gpio_output(board.rows[i]);
    for (std::size_t i = 0; i < board.column_count; ++i) hw_gpio_output(board.columns[i]);
    hw_gpio_output(board.lock_out);
}

void outputs_show(int lamp_lit, int lock_closed) {
    apply(panel_levels(*wired, lamp_lit, lock_closed));
}
