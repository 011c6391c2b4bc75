// What the button takes from one of the Windows console's input records.
//
// Pure code with no Windows header, so that every build compiles it and the
// fuzzer reads record streams on Linux too; the backend copies the few
// fields it needs out of each INPUT_RECORD (platform/windows/keyboard.cpp).
#pragma once

#include <cstdint>

#include "platform/button/key_state.h"

// VK_SPACE, the virtual-key code of the space bar.
inline constexpr std::uint16_t console_space_key = 0x20;

struct console_record {
    enum class kind : std::uint8_t { key, focus, other };
    kind type = kind::other;
    bool key_down = false;           // a key record: down (or repeated) or up
    std::uint16_t virtual_key = 0;   // a key record's key
    bool focus_set = false;          // a focus record: gained or lost
};

// The space bar going down is a press, or a repeat while it is already down;
// coming up, a release; losing the focus lets go of it. Anything else is
// nothing to the button.
key_input button_input_of(const console_record& record, bool space_down);
