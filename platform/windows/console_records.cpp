/*
 * Turns one console record into the button's input, using whether the caller already holds the
 * space bar down.
 */
#include "platform/windows/console_records.h"

key_input button_input_of(const console_record& record, bool space_down) {
    switch (record.type) {
        case console_record::kind::focus:
            return record.focus_set ? key_input::other : key_input::focus_lost;
        case console_record::kind::key:
            if (record.virtual_key != console_space_key) return key_input::other;
            if (!record.key_down) return key_input::release;
            // A second down record while the space bar is already down is a repeat, not a new
            // press.
            return space_down ? key_input::repeat : key_input::press;
        case console_record::kind::other:
            break;
    }
    return key_input::other;
}
