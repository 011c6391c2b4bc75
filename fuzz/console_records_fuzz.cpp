// Arbitrary streams of the Windows console's input records into the button's
// state, as the Windows backend feeds it, with queries and waits between.
//
// Each record, query and look at whether a wait would wake is checked
// against a model of the button kept here from the records alone: the space
// bar is down from a key-down record until its key-up or a lost focus; a
// query answers whether it is down or went down since the last query; and a
// wait wakes for exactly what would change the next answer. The console
// reports every release, so nothing is ever let go by silence.

#include <cstddef>
#include <cstdint>

#include "platform/button/key_state.h"
#include "platform/windows/console_records.h"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

struct model {
    bool down = false;
    bool went_down = false;  // since the last query
    bool moved = false;      // went down or came up since the last query
    bool answered_a_press_over = false;
};

// Five bytes a step: what, a key (the space bar for most values, so that
// the fuzzer need not guess it), down or up, focus, and the time that passes.
constexpr std::size_t step_bytes = 5;

console_record record_from(const std::uint8_t* b) {
    console_record r;
    r.type = b[0] % 4 == 0 ? console_record::kind::focus
             : b[0] % 4 == 3 ? console_record::kind::other
                             : console_record::kind::key;
    r.virtual_key = b[1] < 0xc0 ? console_space_key : static_cast<std::uint16_t>(b[1] | b[0] << 8);
    r.key_down = (b[2] & 1) != 0;
    r.focus_set = (b[3] & 1) != 0;
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    key_state key;
    key_state_reset(key, true);
    model m;
    std::uint64_t now_us = 1'000'000'000'000;
    for (std::size_t i = 0; i + step_bytes <= size; i += step_bytes) {
        const std::uint8_t* b = data + i;
        now_us += static_cast<std::uint64_t>(b[4]) * 1000;
        if (b[0] >= 0xf0) {
            // A query, as the safe polls.
            const int pressed = key_state_query(key, now_us);
            check(pressed == (m.down || m.went_down ? 1 : 0));
            m.answered_a_press_over = pressed != 0 && !m.down;
            m.went_down = false;
            m.moved = false;
        } else if (b[0] >= 0xe0) {
            // A look at whether a wait for the button would wake.
            check(key_state_changed(key, now_us) == (m.answered_a_press_over || m.moved));
        } else {
            const console_record r = record_from(b);
            key_state_apply(key, button_input_of(r, key.down), now_us);
            const bool space = r.type == console_record::kind::key && r.virtual_key == console_space_key;
            bool down = m.down;
            if (space) down = r.key_down;
            if (r.type == console_record::kind::focus && !r.focus_set) down = false;
            m.went_down = m.went_down || (down && !m.down);
            m.moved = m.moved || down != m.down;
            m.down = down;
        }
        check(key.down == m.down);
        check(key_state_release_due_us(key) == no_release_due);
    }
    return 0;
}
