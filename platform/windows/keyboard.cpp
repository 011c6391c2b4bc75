// The button, read from the console's own input buffer: the driver of the
// shared waits (platform/button/waits.h).
//
// Every record is read, and what it means is decided in console_records.h; the
// rest is discarded. No global key-state query is made: it would see keys
// typed into other windows.
//
// The records are taken whenever the program waits, not only when it polls,
// so each one's time is known when it comes. Waits go on a high-resolution
// waitable timer, waited on together with the console's input, so nothing
// spins and a key is taken the moment it comes.

#include "platform/windows/keyboard.h"

#include <windows.h>

#include "platform/button/key_state.h"
#include "platform/button/waits.h"
#include "platform/windows/clock.h"
#include "platform/windows/console.h"
#include "platform/windows/console_records.h"
#include "waveform/key_trace.h"
#include "waveform/recording.h"

// Windows 10 1803 and later; older systems refuse it and get the ordinary
// timer, whose wake-ups follow the system's timer resolution.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

constexpr DWORD records_per_read = 64;
// How long a wait that failed sleeps before its caller looks again.
constexpr DWORD failed_wait_ms = 1;
// A hundred nanoseconds: the unit of a waitable timer's due time.
constexpr std::int64_t timer_units_per_us = 10;

HANDLE timer = nullptr;

// What the dump of the run (--vcd) has been told of the button.
key_trace trace;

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

void trace_button(const key_state& key, std::uint64_t at_us) {
    static_assert(no_release_due == key_trace_no_release);
    key_trace_note(trace, key.down, key_state_release_due_us(key), at_us, recording_button);
}

void take_input() {
    for (;;) {
        DWORD waiting = 0;
        if (!GetNumberOfConsoleInputEvents(console_input(), &waiting) || waiting == 0) return;
        INPUT_RECORD records[records_per_read];
        DWORD n = 0;
        if (!ReadConsoleInputW(console_input(), records, records_per_read, &n) || n == 0) return;
        const auto now_us = static_cast<std::uint64_t>(monotonic_us());
        for (DWORD i = 0; i < n; ++i)
            waits_take(button_input_of(record_of(records[i]), waits_button().down), now_us);
    }
}

// Blocks until deadline_us (waits_no_deadline: for ever) or until the
// console has input, whichever comes first. True when input is waiting.
bool wait_for_input_until(std::int64_t deadline_us) {
    const HANDLE handles[] = {console_input(), timer};
    DWORD count = 1;
    if (deadline_us != waits_no_deadline) {
        std::int64_t left = deadline_us - monotonic_us();
        if (left < 0) left = 0;
        // Negative: relative to now, whatever the wall clock does meanwhile.
        LARGE_INTEGER due;
        due.QuadPart = -left * timer_units_per_us;
        SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
        count = 2;
    }
    const DWORD woken = WaitForMultipleObjects(count, handles, FALSE, INFINITE);
    // A wait that cannot wait (a console handle gone bad) must not turn
    // every caller's loop into a spin: the time is slept away instead.
    if (woken == WAIT_FAILED) Sleep(deadline_us == waits_no_deadline ? INFINITE : failed_wait_ms);
    return woken == WAIT_OBJECT_0;
}

// A deadline already reached takes what is there without a wait.
void take_input_until(std::int64_t deadline_us, bool) {
    if (deadline_us <= monotonic_us() || wait_for_input_until(deadline_us)) take_input();
}

constexpr waits_driver console_waits = {.now_us = monotonic_us, .take_input_until = take_input_until};

}  // namespace

// The console reports every press and release, so the key is never held by
// silence: the state is exact from the start.
void keyboard_start() {
    trace = {};
    waits_start(console_waits, true, trace_button);
}

bool keyboard_open_timer() {
    timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (timer == nullptr) timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    return timer != nullptr;
}
