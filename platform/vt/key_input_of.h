// What a decoded terminal event means to the button's state.
//
// Pure code: the terminal's words (key_decoder.h) turned into the button
// state's own (platform/button/key_state.h).
#pragma once

#include "platform/button/key_state.h"
#include "platform/vt/key_decoder.h"

constexpr key_input key_input_of(key_event event) {
    switch (event) {
        case key_event::space_press:
            return key_input::press;
        case key_event::space_repeat:
            return key_input::repeat;
        case key_event::space_release:
            return key_input::release;
        case key_event::space_byte:
            return key_input::byte;
        case key_event::focus_out:
            return key_input::focus_lost;
        default:
            return key_input::other;
    }
}
