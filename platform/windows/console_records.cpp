#include "platform/windows/console_records.h"

key_event button_event_of(const console_record& record, bool space_down) {
    switch (record.type) {
        case console_record::kind::focus:
            return record.focus_set ? key_event::none : key_event::focus_out;
        case console_record::kind::key:
            if (record.virtual_key != console_space_key) return key_event::none;
            if (!record.key_down) return key_event::space_release;
            return space_down ? key_event::space_repeat : key_event::space_press;
        case console_record::kind::other:
            break;
    }
    return key_event::none;
}
