#include "platform/button/key_state.h"

namespace {

// Times come from a clock that does not go backwards, but a reading taken
// before the event it is compared with must not look like an hour of silence.
std::uint64_t elapsed_us(std::uint64_t from, std::uint64_t to) { return to > from ? to - from : 0; }

void press(key_state& key) {
    if (!key.down) {
        key.went_down = true;
        key.changed = true;
    }
    key.down = true;
}

void release(key_state& key) {
    if (key.down) key.changed = true;
    key.down = false;
    key.held_by_bytes = false;
}

bool silence_ended_hold(const key_state& key, std::uint64_t now_us) {
    return key.down && key.held_by_bytes &&
           elapsed_us(key.last_byte_us, now_us) > autorepeat_gap_us;
}

// Without key events every press and every autorepeat is the same space byte.
void apply_space_byte(key_state& key, std::uint64_t now_us) {
    if (silence_ended_hold(key, now_us)) release(key);
    press(key);
    key.held_by_bytes = true;
    key.last_byte_us = now_us;
}

}  // namespace

void key_state_reset(key_state& key, bool exact) {
    key = key_state{};
    key.exact = exact;
}

void key_state_apply(key_state& key, key_input input, std::uint64_t now_us) {
    switch (input) {
        // A terminal that was not asked for key events may still send one for
        // a shifted space (xterm's modifyOtherKeys, CSI-u modes) but never
        // its release: it is a byte like any other, let go by silence.
        case key_input::press:
        case key_input::repeat:
            if (!key.exact) {
                apply_space_byte(key, now_us);
            } else if (input == key_input::press) {
                press(key);
                key.held_by_bytes = false;
            }
            break;
        case key_input::release:
        case key_input::focus_lost:
            release(key);
            break;
        case key_input::byte:
            // With key events on, a space byte is text (a paste), not a key.
            if (!key.exact) apply_space_byte(key, now_us);
            break;
        case key_input::other:
            break;  // nothing else is the button
    }
}

int key_state_query(key_state& key, std::uint64_t now_us) {
    if (silence_ended_hold(key, now_us)) release(key);
    const int pressed = key.down || key.went_down ? 1 : 0;
    key.went_down = false;
    // A press that came and went before this query makes it answer 1 with
    // the key up: the next query answers 0, which is a change to wake for.
    key.changed = pressed != 0 && !key.down;
    return pressed;
}

bool key_state_changed(const key_state& key, std::uint64_t now_us) {
    return key.changed || silence_ended_hold(key, now_us);
}

// The silence must be longer than the gap, so the release comes a microsecond
// after it.
std::uint64_t key_state_release_due_us(const key_state& key) {
    if (!key.down || !key.held_by_bytes) return no_release_due;
    return key.last_byte_us + autorepeat_gap_us + 1;
}
