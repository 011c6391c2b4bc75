// The micro:bit boards' pin tables, and the levels the panel's lamp and lock
// put on them: pure code, checked here on the host.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/microbit/pins.h"

namespace {

struct board_case {
    const char* name;
    const board_pins& board;
    // As the boards' schematics wire them.
    std::uint8_t button;
    std::uint8_t uart_tx;
    std::uint8_t lock_out;
    std::vector<std::uint8_t> rows;
    std::vector<std::uint8_t> columns;
};

const board_case boards[] = {
    {"v1", microbit_v1, pin(0, 17), pin(0, 24), pin(0, 3), {pin(0, 13), pin(0, 14), pin(0, 15)},
     {pin(0, 4), pin(0, 5), pin(0, 6), pin(0, 7), pin(0, 8), pin(0, 9), pin(0, 10), pin(0, 11),
      pin(0, 12)}},
    {"v2", microbit_v2, pin(0, 14), pin(0, 6), pin(0, 2),
     {pin(0, 21), pin(0, 22), pin(0, 15), pin(0, 24), pin(0, 19)},
     {pin(0, 28), pin(0, 11), pin(0, 31), pin(1, 5), pin(0, 30)}},
};

std::vector<std::uint8_t> rows_of(const board_pins& b) { return {b.rows, b.rows + b.row_count}; }
std::vector<std::uint8_t> columns_of(const board_pins& b) {
    return {b.columns, b.columns + b.column_count};
}

bool is_set(const port_levels& levels, std::uint8_t p) {
    return (levels.set[pin_port(p)] & pin_bit(p)) != 0;
}
bool is_cleared(const port_levels& levels, std::uint8_t p) {
    return (levels.clear[pin_port(p)] & pin_bit(p)) != 0;
}

class board_test : public testing::TestWithParam<board_case> {};

TEST_P(board_test, wires_each_signal_to_the_schematics_pin) {
    const board_case& c = GetParam();
    EXPECT_EQ(c.board.button, c.button);
    EXPECT_EQ(c.board.uart_tx, c.uart_tx);
    EXPECT_EQ(c.board.lock_out, c.lock_out);
    EXPECT_EQ(rows_of(c.board), c.rows);
    EXPECT_EQ(columns_of(c.board), c.columns);
}

TEST_P(board_test, uses_no_pin_twice_and_shows_lamp_and_lock_on_two_rows_of_its_matrix) {
    const board_pins& b = GetParam().board;
    std::vector<std::uint8_t> all = rows_of(b);
    const std::vector<std::uint8_t> columns = columns_of(b);
    all.insert(all.end(), columns.begin(), columns.end());
    all.insert(all.end(), {b.button, b.uart_tx, b.lock_out});
    EXPECT_EQ(std::set<std::uint8_t>(all.begin(), all.end()).size(), all.size());

    const std::vector<std::uint8_t> rows = rows_of(b);
    EXPECT_NE(b.lamp_row, b.lock_row);
    EXPECT_NE(std::find(rows.begin(), rows.end(), b.lamp_row), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), b.lock_row), rows.end());
}

// Every column low, so a row driven high lights whole; the lamp's row and
// the lock's row and pin high exactly when they show lit and closed; the
// other rows low; nothing else touched, and no pin both set and cleared.
TEST_P(board_test, panel_levels_light_the_lamp_row_and_the_lock_row_and_pin) {
    const board_pins& b = GetParam().board;
    struct shown {
        int lamp;
        int lock;
    };
    // Any nonzero value is lit or closed, as the panel's flags are.
    for (const shown s : {shown{0, 0}, shown{1, 0}, shown{0, 1}, shown{1, 1}, shown{-1, 2}}) {
        SCOPED_TRACE(testing::Message() << "lamp " << s.lamp << ", lock " << s.lock);
        const port_levels levels = panel_levels(b, s.lamp, s.lock);
        for (std::uint8_t column : columns_of(b)) EXPECT_TRUE(is_cleared(levels, column));
        for (std::uint8_t row : rows_of(b)) {
            const bool lit =
                (row == b.lamp_row && s.lamp != 0) || (row == b.lock_row && s.lock != 0);
            EXPECT_EQ(is_set(levels, row), lit) << "row " << int{row};
            EXPECT_EQ(is_cleared(levels, row), !lit) << "row " << int{row};
        }
        EXPECT_EQ(is_set(levels, b.lock_out), s.lock != 0);
        EXPECT_EQ(is_cleared(levels, b.lock_out), s.lock == 0);
        EXPECT_FALSE(is_set(levels, b.button) || is_cleared(levels, b.button));
        EXPECT_FALSE(is_set(levels, b.uart_tx) || is_cleared(levels, b.uart_tx));
        for (unsigned port = 0; port < port_count; ++port)
            EXPECT_EQ(levels.set[port] & levels.clear[port], 0u) << "port " << port;
    }
}

INSTANTIATE_TEST_SUITE_P(boards, board_test, testing::ValuesIn(boards),
                         [](const testing::TestParamInfo<board_case>& info) {
                             return std::string(info.param.name);
                         });

// The chips' PSEL numbering: the port in bit 5.
TEST(pin_numbers, put_the_port_in_bit_5_as_the_chips_pin_select_registers_do) {
    EXPECT_EQ(pin(0, 31), 31);
    EXPECT_EQ(pin(1, 5), 37);
    EXPECT_EQ(pin_port(pin(1, 5)), 1u);
    EXPECT_EQ(pin_bit(pin(1, 5)), 1u << 5);
    EXPECT_EQ(pin_bit(pin(0, 31)), 1u << 31);
}

}  // namespace
