// The button, read from the console's own input buffer.
//
// Every record is read, and what it means is decided in console_records.h; the
// rest is discarded. No global key-state query is made: it would see keys
// typed into other windows.
//
// The records are taken whenever the program waits, not only when it polls,
// so each one's time is known when it comes: every wait is here. Sleeps go on
// a high-resolution waitable timer, waited on together with the console's
// input, so nothing spins and a key is taken the moment it comes.

#include "platform/windows/keyboard.h"

#include <windows.h>

#include "platform/button/key_state.h"
#include "platform/button/query_pacing.h"
#include "platform/windows/backend.h"
#include "platform/windows/clock.h"
#include "platform/windows/console.h"
#include "platform/windows/console_records.h"
#include "platform/tick_deadline.h"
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

// The button as the records have moved it, and what the dump of the run
// (--vcd) has been told of it.
struct button {
    key_state key{};
    key_trace trace{};
    query_pacing pacing{};
};

button the_button;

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

void trace_button(std::uint64_t at_us) {
    static_assert(no_release_due == key_trace_no_release);
    key_trace_note(the_button.trace, the_button.key.down, key_state_release_due_us(the_button.key),
                   at_us, recording_button);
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
            key_state_apply(the_button.key,
                            button_input_of(record_of(records[i]), the_button.key.down), now_us);
            trace_button(now_us);
        }
    }
}

// Blocks until deadline_us (no_deadline: for ever) or until the console has
// input, whichever comes first. True when input is waiting.
bool wait_for_input_until(std::int64_t deadline_us) {
    const HANDLE handles[] = {console_input(), timer};
    DWORD count = 1;
    if (deadline_us != no_deadline) {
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
    if (woken == WAIT_FAILED) Sleep(deadline_us == no_deadline ? INFINITE : failed_wait_ms);
    return woken == WAIT_OBJECT_0;
}

void wait_and_take(std::int64_t deadline_us) {
    if (wait_for_input_until(deadline_us)) take_input();
}

void wait_for_key_change(std::int64_t deadline_us) {
    for (;;) {
        const std::int64_t now_us = monotonic_us();
        if (key_state_changed(the_button.key, static_cast<std::uint64_t>(now_us))) return;
        if (now_us >= deadline_us) return;
        wait_and_take(deadline_us);
    }
}

void wait_until(std::int64_t deadline_us) {
    while (monotonic_us() < deadline_us) wait_and_take(deadline_us);
}

}  // namespace

// The console reports every press and release, so the key is never held by
// silence: the state is exact from the start.
void keyboard_start() { key_state_reset(the_button.key, true); }

bool keyboard_open_timer() {
    timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (timer == nullptr) timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    return timer != nullptr;
}

void windows_sleep_until_tick(std::uint32_t tick) { wait_until(tick_deadline_us(tick)); }

// Sleeps to an absolute deadline: input that wakes the wait cannot make the
// pause shorter.
void windows_sleep_seconds(int s) {
    if (s > 0) wait_until(monotonic_us() + s * us_per_s);
}

// Paced as the contract in platform.h says. A poll answers from what the
// last wait took in: what came since then wakes the next wait at once.
int windows_button_query() {
    const std::int64_t now_ms = monotonic_us() / us_per_ms;
    if (query_pacing_waits(the_button.pacing, now_ms)) wait_and_take((now_ms + 1) * us_per_ms);
    const auto now_us = static_cast<std::uint64_t>(monotonic_us());
    const int pressed = key_state_query(the_button.key, now_us);
    trace_button(now_us);
    return pressed;
}

void windows_wait_for_button_until(std::uint32_t tick) {
    wait_for_key_change(tick_deadline_us(tick));
}

void windows_wait_for_button() { wait_for_key_change(no_deadline); }
