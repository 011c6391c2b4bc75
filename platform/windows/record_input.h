// What one of the console's input records means to the button.
//
// Only three kinds of record mean anything: the space bar's key record going
// down (a press; a repeat while the key is held comes as another down, which
// the key state takes as no new press), the same going up (a release), and
// the window losing the focus (a key held while the user switches windows
// must not stay down). Everything else is no button at all.
//
// Pure code over the record's few fields, so that it builds, and is tested
// and fuzzed, on every system; keyboard.cpp takes the fields out of the
// INPUT_RECORD.
#pragma once

#include <cstdint>

#include "platform/button/key_state.h"

// The fields of an INPUT_RECORD the button depends on.
struct console_record {
    enum class kind : std::uint8_t { key, focus, other };
    kind type = kind::other;
    std::uint16_t virtual_key = 0;  // a key record's wVirtualKeyCode
    bool key_down = false;          // a key record's bKeyDown
    bool focus_set = false;         // a focus record's bSetFocus
};

// VK_SPACE, without windows.h.
inline constexpr std::uint16_t virtual_key_space = 0x20;

constexpr key_input key_input_of(const console_record& record) {
    switch (record.type) {
        case console_record::kind::focus:
            return record.focus_set ? key_input::other : key_input::focus_lost;
        case console_record::kind::key:
            if (record.virtual_key != virtual_key_space) return key_input::other;
            return record.key_down ? key_input::press : key_input::release;
        case console_record::kind::other:
            break;
    }
    return key_input::other;
}
