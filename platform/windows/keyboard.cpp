// The button, read from the console's own input buffer.
//
// Every record is read, and only three kinds mean anything: the space bar's
// key record going down (a press, or a repeat while it is already down), the
// same going up (a release), and the window losing the focus (a release: a
// key held while the user switches windows must not stay down). The rest is
// discarded. No global key-state query is made: it would see keys typed into
// other windows.
//
// The records are taken whenever the program waits, not only when it polls,
// so each one's time is known when it comes.

#include "platform/windows/keyboard.h"

#include <windows.h>

#include "waveform/recording.h"
#include "platform/button/key_state.h"
#include "platform/windows/console_records.h"
#include "waveform/key_trace.h"
#include "platform/windows/backend.h"
#include "platform/windows/clock.h"
#include "platform/windows/console.h"

namespace {

constexpr DWORD records_per_read = 64;

key_state key;
key_trace trace;  // what the dump of the run (--vcd) has been told
std::int64_t last_query_ms = -1;

static_assert(console_space_key == VK_SPACE);

console_record record_of(const INPUT_RECORD& record) {
    console_record r;
    if (record.EventType == FOCUS_EVENT) {
        r.type = console_record::kind::focus;
        r.focus_set = record.Event.FocusEvent.bSetFocus != 0;
    } else if (record.EventType == KEY_EVENT) {
        r.type = console_record::kind::key;
        r.key_down = record.Event.KeyEvent.bKeyDown != 0;
        r.virtual_key = record.Event.KeyEvent.wVirtualKeyCode;
    }
    return r;
}

void take_input() {
    for (;;) {
        DWORD waiting = 0;
        if (!GetNumberOfConsoleInputEvents(console_input(), &waiting) || waiting == 0) return;
        INPUT_RECORD records[records_per_read];
        DWORD n = 0;
        if (!ReadConsoleInputW(console_input(), records, records_per_read, &n) || n == 0) return;
        const auto now_us = static_cast<std::uint64_t>(monotonic_us());
        for (DWORD i = 0; i < n; ++i) {
            key_state_apply(key, button_event_of(record_of(records[i]), key.down), now_us);
            key_trace_note(trace, key, now_us, recording_button);
        }
    }
}

void wait_and_take(std::int64_t deadline_us) {
    if (wait_for_input_until(deadline_us)) take_input();
}

void wait_for_key_change(std::int64_t deadline_us) {
    for (;;) {
        const std::int64_t now_us = monotonic_us();
        if (key_state_changed(key, static_cast<std::uint64_t>(now_us))) return;
        if (now_us >= deadline_us) return;
        wait_and_take(deadline_us);
    }
}

}  // namespace

// The console reports every press and release, so the key is never held by
// silence: the state is exact from the start.
void keyboard_start() { key_state_reset(key, true); }

void keyboard_wait_until(std::int64_t deadline_us) {
    while (monotonic_us() < deadline_us) wait_and_take(deadline_us);
}

// Paced as the contract in platform.h says. A poll answers from what the
// last wait took in: what came since then wakes the next wait at once.
int windows_button_query() {
    const std::int64_t now_ms = monotonic_us() / us_per_ms;
    if (now_ms == last_query_ms) wait_and_take((now_ms + 1) * us_per_ms);
    last_query_ms = now_ms;
    const auto now_us = static_cast<std::uint64_t>(monotonic_us());
    const int pressed = key_state_query(key, now_us);
    key_trace_note(trace, key, now_us, recording_button);
    return pressed;
}

void windows_wait_for_button_until(std::uint32_t tick) {
    wait_for_key_change(tick_deadline_us(tick));
}

void windows_wait_for_button() { wait_for_key_change(no_deadline); }
