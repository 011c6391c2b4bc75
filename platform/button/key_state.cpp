#include "platform/button/key_state.h"

namespace {

// Times come from a clock that does not go backwards, but a reading taken
// before the event it is compared with must not look like an hour of silence.
std::uint64_t elapsed_us(std::uint64_t from, std::uint64_t to) { return to > from ? to - from : 0; }

// Whether the key is inferred from its bytes: never in a build that has
// only key events.
bool by_bytes(const key_state& key) { return keys_may_be_bytes && !key.exact; }

// A poll that last answered 1 and has not seen the key up since would take a
// second press for the same one: it is told of the release it missed first.
void press(key_state& key) {
    if (key.down && !key.held_by_bytes) return;  // key events: a console's unmarked repeat
    if (key.answered_pressed && by_bytes(key)) key.release_missed = true;
    key.down = true;
    key.went_down = true;
    key.changed = true;
    key.presses += 1;
}

void release(key_state& key) {
    if (key.down) key.changed = true;
    key.down = false;
    key.held_by_bytes = false;
}

// A press inferred from a space byte: the start of a hold whose first repeat
// may still come.
void press_by_byte(key_state& key, std::uint64_t now_us) {
    press(key);
    key.held_by_bytes = true;
    key.reported = false;
    key.hold = byte_hold::first;
    key.first_byte_us = now_us;
    key.last_byte_us = now_us;
}

// With no repeat after it, a byte as late as a first repeat was a press of
// its own: the key went up and down again.
bool second_byte_stands_alone(const key_state& key, std::uint64_t now_us) {
    return key.down && key.held_by_bytes && key.hold == byte_hold::second &&
           elapsed_us(key.last_byte_us, now_us) > repeat_gap_us;
}

// The moment silence lets go of a held key that a query has reported.
std::uint64_t silence_release_us(const key_state& key) {
    const std::uint64_t silence =
        key.hold == byte_hold::first
            ? key.first_byte_us + first_repeat_latest_us(key.learnt_delay_us)
            : key.last_byte_us + repeat_gap_us;
    // The silence must be longer than the gap, so the release comes a
    // microsecond after it.
    return silence + 1 > key.shown_until_us ? silence + 1 : key.shown_until_us;
}

bool silence_ended_hold(const key_state& key, std::uint64_t now_us) {
    return key.down && key.held_by_bytes && key.reported && key.hold != byte_hold::second &&
           now_us >= silence_release_us(key);
}

// What silence has decided by now_us.
void settle(key_state& key, std::uint64_t now_us) {
    if (!keys_may_be_bytes) return;
    if (second_byte_stands_alone(key, now_us)) press_by_byte(key, key.last_byte_us);
    if (silence_ended_hold(key, now_us)) release(key);
}

// A byte close enough after the one before to be a repeat: after a lone
// byte only one closer than any tap, since a hold's first repeat comes later.
bool repeats(const key_state& key, std::uint64_t now_us) {
    const std::uint64_t gap = key.hold == byte_hold::first ? autorepeat_gap_us : repeat_gap_us;
    return elapsed_us(key.last_byte_us, now_us) <= gap;
}

// The repeats after a second byte as late as a first repeat make it one, and
// tell the keyboard's delay.
void take_repeat(key_state& key, std::uint64_t now_us) {
    if (key.hold == byte_hold::second) {
        const std::uint64_t delay = key.second_byte_us - key.first_byte_us;
        if (delay > key.learnt_delay_us) key.learnt_delay_us = delay;
    }
    key.hold = byte_hold::repeating;
    key.last_byte_us = now_us;
}

// Without key events every press and every autorepeat is the same space byte.
void apply_space_byte(key_state& key, std::uint64_t now_us) {
    settle(key, now_us);
    if (key.down && key.held_by_bytes) {
        if (repeats(key, now_us)) {
            take_repeat(key, now_us);
            return;
        }
        const std::uint64_t since_first = elapsed_us(key.first_byte_us, now_us);
        if (key.hold == byte_hold::first && since_first >= first_repeat_earliest_us &&
            since_first <= first_repeat_latest_us(key.learnt_delay_us)) {
            key.hold = byte_hold::second;
            key.second_byte_us = now_us;
            key.last_byte_us = now_us;
            return;
        }
    }
    press_by_byte(key, now_us);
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
            if (by_bytes(key)) {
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
            if (by_bytes(key)) apply_space_byte(key, now_us);
            break;
        case key_input::other:
            break;  // nothing else is the button
    }
}

int key_state_query(key_state& key, std::uint64_t now_us) {
    settle(key, now_us);
    if (key.release_missed) {
        key.release_missed = false;
        key.answered_pressed = false;
        // The press after the release is still to be answered.
        key.changed = true;
        return 0;
    }
    const int pressed = key.down || key.went_down ? 1 : 0;
    key.went_down = false;
    // A press that came and went before this query makes it answer 1 with
    // the key up: the next query answers 0, which is a change to wake for.
    key.changed = pressed != 0 && !key.down;
    if (keys_may_be_bytes && pressed != 0 && key.down && key.held_by_bytes && !key.reported) {
        key.reported = true;
        key.shown_until_us = now_us + shown_press_us;
    }
    key.answered_pressed = pressed != 0;
    return pressed;
}

bool key_state_changed(const key_state& key, std::uint64_t now_us) {
    return key.changed || (keys_may_be_bytes && (silence_ended_hold(key, now_us) ||
                                                 (key.answered_pressed && second_byte_stands_alone(key, now_us))));
}

std::uint64_t key_state_release_due_us(const key_state& key) {
    if (!keys_may_be_bytes || !key.down || !key.held_by_bytes) return no_release_due;
    if (key.hold == byte_hold::second)
        return key.answered_pressed ? key.last_byte_us + repeat_gap_us + 1 : no_release_due;
    return key.reported ? silence_release_us(key) : no_release_due;
}
