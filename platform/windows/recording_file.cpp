#include "platform/windows/recording_file.h"

#include <windows.h>

#include <cstdlib>

#include "waveform/recording.h"
#include "platform/windows/backend.h"
#include "platform/windows/clock.h"

namespace {

HANDLE dump = INVALID_HANDLE_VALUE;
volatile LONG dump_failed = 0;

// A file that refuses a write (a full disk) gets no more: a dump with a hole
// in it would lie.
void write_dump(const char* bytes, std::size_t length) {
    while (length > 0 && dump_failed == 0) {
        DWORD n = 0;
        if (!WriteFile(dump, bytes, static_cast<DWORD>(length), &n, nullptr) || n == 0) {
            InterlockedExchange(&dump_failed, 1);
            return;
        }
        bytes += n;
        length -= n;
    }
}

DWORD WINAPI writer(void*) {
    recording_write_forever();
    return 0;
}

}  // namespace

// The file is the user's own, like every file a program makes in the user's
// folders: Windows gives it the folder's access rights, which keep other
// users out of a profile.
platform_report windows_open_dump(const char* path, const char* version) {
    dump = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (dump == INVALID_HANDLE_VALUE) return windows_report(platform_fault::dump_not_writable, GetLastError());
    recording_start(write_dump, version);
    // A way out before the console is taken (no console at all) still
    // finishes the file.
    std::atexit(recording_file_finish);
    const HANDLE thread = CreateThread(nullptr, 0, writer, nullptr, 0, nullptr);
    if (thread == nullptr) return windows_report(platform_fault::dump_not_recording, GetLastError());
    CloseHandle(thread);
    return {};
}

void windows_panel_drawn(int lamp_lit, int lock_closed) {
    if (recording_on()) recording_panel(lamp_lit != 0, lock_closed != 0, monotonic_us());
}

void recording_file_finish() {
    recording_finish(monotonic_us());
    if (dump != INVALID_HANDLE_VALUE) FlushFileBuffers(dump);
}
