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
    key_input expected;
    friend void PrintTo(const record_case& c, std::ostream* os) { *os << c.name; }
};

class console_record_read : public ::testing::TestWithParam<record_case> {};

TEST_P(console_record_read, as_the_button_takes_it) {
    EXPECT_EQ(button_input_of(GetParam().record, GetParam().space_down), GetParam().expected);
}

constexpr std::uint16_t letter_a = 0x41;

INSTANTIATE_TEST_SUITE_P(
    cases, console_record_read,
    ::testing::Values(
        record_case{"space_down_is_a_press", {kind::key, true, console_space_key}, false, key_input::press},
        record_case{"space_down_again_is_a_repeat", {kind::key, true, console_space_key}, true,
                    key_input::repeat},
        record_case{"space_up_is_a_release", {kind::key, false, console_space_key}, true,
                    key_input::release},
        record_case{"another_key_is_nothing", {kind::key, true, letter_a}, false, key_input::other},
        record_case{"focus_lost_lets_go", {.type = kind::focus, .focus_set = false}, true, key_input::focus_lost},
        record_case{"focus_gained_is_nothing", {.type = kind::focus, .focus_set = true}, true, key_input::other},
        record_case{"a_mouse_or_resize_record_is_nothing", {.type = kind::other}, true, key_input::other}),
    [](const auto& info) { return std::string(info.param.name); });

// The console marks no repeat: a held space bar sends down after down. Taken
// as the backend takes them, they are one hold, with one press and one
// release.
TEST(console_records, repeated_downs_are_one_hold) {
    const console_record down{kind::key, true, console_space_key};
    const console_record up{kind::key, false, console_space_key};
    key_state key;
    key_state_reset(key, true);
    std::uint64_t now_us = 1'000'000;
    EXPECT_EQ(key_state_query(key, now_us), 0);
    for (int i = 0; i < 3; ++i) key_state_apply(key, button_input_of(down, key.down), now_us += 40'000);
    EXPECT_EQ(key_state_query(key, now_us), 1);
    EXPECT_FALSE(key_state_changed(key, now_us));
    key_state_apply(key, button_input_of(up, key.down), now_us += 10'000);
    EXPECT_TRUE(key_state_changed(key, now_us));
    EXPECT_EQ(key_state_query(key, now_us), 0);
}

}  // namespace
