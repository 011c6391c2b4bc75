// The Windows console's input records, as the button takes them: built and
// run on every system, since the mapping is pure.

#include <gtest/gtest.h>

#include <vector>

#include "platform/windows/record_input.h"

namespace {

using kind = console_record::kind;

constexpr console_record space(bool down) { return {.type = kind::key, .virtual_key = virtual_key_space, .key_down = down}; }
constexpr console_record letter_a(bool down) { return {.type = kind::key, .virtual_key = 0x41, .key_down = down}; }
constexpr console_record focus(bool set) { return {.type = kind::focus, .focus_set = set}; }
constexpr console_record mouse() { return {.type = kind::other}; }

struct record_case {
    const char* name;
    console_record record;
    key_input expected;
    friend void PrintTo(const record_case& c, std::ostream* os) { *os << c.name; }
};

class console_records : public ::testing::TestWithParam<record_case> {};

TEST_P(console_records, mean_what_the_button_needs) {
    EXPECT_EQ(key_input_of(GetParam().record), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(cases, console_records,
                         ::testing::Values(record_case{"space_down", space(true), key_input::press},
                                           record_case{"space_up", space(false), key_input::release},
                                           record_case{"focus_lost", focus(false), key_input::focus_lost},
                                           record_case{"focus_gained", focus(true), key_input::other},
                                           record_case{"other_key_down", letter_a(true), key_input::other},
                                           record_case{"other_key_up", letter_a(false), key_input::other},
                                           record_case{"mouse", mouse(), key_input::other}));

// The console marks no repeat: a held space bar sends down after down. They
// are one hold, with one press and one release.
TEST(console_records, repeated_downs_are_one_hold) {
    key_state key;
    key_state_reset(key, true);
    std::uint64_t now_us = 1'000'000;
    EXPECT_EQ(key_state_query(key, now_us), 0);
    for (const console_record& r : {space(true), space(true), space(true)}) key_state_apply(key, key_input_of(r), now_us += 40'000);
    EXPECT_EQ(key_state_query(key, now_us), 1);
    EXPECT_FALSE(key_state_changed(key, now_us));
    key_state_apply(key, key_input_of(space(false)), now_us += 10'000);
    EXPECT_TRUE(key_state_changed(key, now_us));
    EXPECT_EQ(key_state_query(key, now_us), 0);
}

}  // namespace
