#include "platform/windows/console.h"

#include <cstdlib>

#include "platform/windows/clock.h"
#include "platform/windows/recording_file.h"

namespace {

HANDLE input = INVALID_HANDLE_VALUE;
HANDLE output = INVALID_HANDLE_VALUE;

DWORD original_input_mode;
DWORD original_output_mode;
bool output_mode_known;
// Set by the thread that takes the console, cleared by whichever thread puts
// it back first: the main one at exit or the console's handler thread.
volatile LONG taken = 0;
volatile LONG restored = 0;
// Set by the first console event that ends the process.
volatile LONG leaving = 0;
// Putting the modes back takes a few calls; a wait longer than this is for a
// console that no longer answers.
constexpr std::int64_t restore_wait_us = 500 * us_per_ms;

HANDLE open_console(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

// What a console program ends with when Ctrl+C or Ctrl+Break ends it.
constexpr UINT control_c_exit = 0xC000013A;  // STATUS_CONTROL_C_EXIT

// Ctrl+C, Ctrl+Break, the window's close button, logoff and shutdown all
// come here, each on a thread of its own. The modes go back, then the dump is
// finished (a bounded wait on a stalled file), then the process ends as the
// default handler would end it. A second event while the first finishes the
// dump ends the process at once. The keys' status is set here rather than
// left to that handler, which not every host gets right (Wine 8 ends with 0).
BOOL WINAPI on_console_event(DWORD event) {
    const bool keys = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    if (!keys && event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT)
        return FALSE;
    console_restore();
    if (InterlockedExchange(&leaving, 1) == 0) recording_file_finish();
    if (keys) ExitProcess(control_c_exit);
    return FALSE;
}

void restore_at_exit() {
    console_restore();
    recording_file_finish();
}

}  // namespace

bool console_open() {
    input = open_console(L"CONIN$");
    output = open_console(L"CONOUT$");
    DWORD mode;
    return input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode) != 0;
}

HANDLE console_input() { return input; }

void console_take() {
    GetConsoleMode(input, &original_input_mode);
    output_mode_known = GetConsoleMode(output, &original_output_mode) != 0;
    // Quick Edit is switched through the extended flags: a click in the
    // window would otherwise select text and freeze every write, and the
    // safe's timing with it. Virtual-terminal input would hide the key
    // records behind escape sequences. Mouse and window-size records would
    // only wake the waits for nothing.
    DWORD mode = original_input_mode;
    mode &= ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_QUICK_EDIT_MODE |
                                ENABLE_VIRTUAL_TERMINAL_INPUT | ENABLE_MOUSE_INPUT |
                                ENABLE_WINDOW_INPUT);
    mode |= ENABLE_PROCESSED_INPUT | ENABLE_EXTENDED_FLAGS;
    InterlockedExchange(&taken, 1);
    SetConsoleCtrlHandler(on_console_event, TRUE);
    std::atexit(restore_at_exit);
    SetConsoleMode(input, mode);
}

// Each console event comes on a thread of its own: a second one (Ctrl+C
// twice, Ctrl+C then the close button) waits for the first to have put the
// modes back before it ends the process.
void console_restore() {
    if (InterlockedExchange(&taken, 0) == 0) {
        // By the clock: a Sleep(1) lasts a whole timer period, up to 15.6 ms.
        const std::int64_t end = monotonic_us() + restore_wait_us;
        while (restored == 0 && monotonic_us() < end) Sleep(1);
        return;
    }
    // Keys typed for the safe but never read must not turn up at the prompt.
    FlushConsoleInputBuffer(input);
    SetConsoleMode(input, original_input_mode | (original_input_mode & ENABLE_QUICK_EDIT_MODE
                                                     ? ENABLE_EXTENDED_FLAGS
                                                     : 0));
    if (output_mode_known) SetConsoleMode(output, original_output_mode);
    InterlockedExchange(&restored, 1);
}
