// The Windows console's input records as the button takes them: pure code,
// run on every system.

#include <gtest/gtest.h>

#include <string>

#include "platform/windows/console_records.h"

namespace {

using kind = console_record::kind;

struct record_case {
    const char* name;
    console_record record;
    bool space_down;
    key_event expected;
    friend void PrintTo(const record_case& c, std::ostream* os) { *os << c.name; }
};

class console_record_read : public ::testing::TestWithParam<record_case> {};

TEST_P(console_record_read, as_the_button_takes_it) {
    EXPECT_EQ(button_event_of(GetParam().record, GetParam().space_down), GetParam().expected);
}

constexpr std::uint16_t letter_a = 0x41;

INSTANTIATE_TEST_SUITE_P(
    cases, console_record_read,
    ::testing::Values(
        record_case{"space_down_is_a_press", {kind::key, true, console_space_key}, false, key_event::space_press},
        record_case{"space_down_again_is_a_repeat", {kind::key, true, console_space_key}, true,
                    key_event::space_repeat},
        record_case{"space_up_is_a_release", {kind::key, false, console_space_key}, true,
                    key_event::space_release},
        record_case{"another_key_is_nothing", {kind::key, true, letter_a}, false, key_event::none},
        record_case{"focus_lost_lets_go", {.type = kind::focus, .focus_set = false}, true, key_event::focus_out},
        record_case{"focus_gained_is_nothing", {.type = kind::focus, .focus_set = true}, true, key_event::none},
        record_case{"a_mouse_or_resize_record_is_nothing", {.type = kind::other}, true, key_event::none}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
