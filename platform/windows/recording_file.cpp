#include "platform/windows/recording_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/windows/backend.h"
#include "platform/windows/clock.h"
#include "waveform/recording.h"

namespace {

// Once a way out has put the console back, the file gets this long to take
// the rest of the dump; what it has not taken by then is given up.
constexpr std::int64_t finish_budget_us = 300 * us_per_ms;
// A stalled reader is waited for in slices of this, so that the writer
// thread lets go soon after a way out has set the deadline.
constexpr DWORD stalled_slice_ms = 50;
constexpr std::size_t words_capacity = 512;
// The least time the words about the dump get on standard error, as on POSIX.
constexpr std::int64_t words_wait_us = 100 * us_per_ms;
// Why the dump stops early, when no write failed: the deadline ran out.
constexpr DWORD stalled = 0xFFFFFFFF;
// Tries at a name for the new file that nothing has yet.
constexpr int name_tries = 16;

// A new file made beside the path, put in its place only when kept: its
// name while it waits, or "" when there is none waiting.
struct new_file {
    const char* path = nullptr;
    char waiting[MAX_PATH] = "";
};

struct dump_file {
    HANDLE file = INVALID_HANDLE_VALUE;
    new_file created;
    HANDLE written = nullptr;  // the overlapped writes' event
    ULONGLONG offset = 0;      // where the next write goes in a disk file
    const char* path = nullptr;
    report_words words = nullptr;
    // 0 while every write went through; else the error of the one that
    // failed, or stalled. Set once, by whoever writes the file.
    std::atomic<DWORD> failure{0};
    std::atomic<std::int64_t> deadline_us{no_deadline};
    std::atomic<bool> finished{false};
};

// The dump of the run (--vcd) and the scenario of its presses
// (--save-scenario): each its own file, written alike.
dump_file dump;
dump_file scenario;
bool writer_started = false;
// The file the program writes itself (--play's dump).
new_file written;

// Waits for a write under way, until the deadline if one is set: a pipe whose
// reader stopped reading takes nothing. A write given up is cancelled.
bool await_write(dump_file& f, OVERLAPPED& o, DWORD& n) {
    for (;;) {
        const std::int64_t left_us = f.deadline_us.load() - monotonic_us();
        const DWORD slice = left_us / us_per_ms < stalled_slice_ms ? static_cast<DWORD>(left_us / us_per_ms)
                                                                   : stalled_slice_ms;
        if (left_us <= 0 || WaitForSingleObject(f.written, slice) == WAIT_OBJECT_0 ||
            f.deadline_us.load() <= monotonic_us())
            break;
    }
    if (GetOverlappedResult(f.file, &o, &n, FALSE)) return true;
    if (GetLastError() != ERROR_IO_INCOMPLETE) {
        f.failure.store(GetLastError());
        return false;
    }
    CancelIoEx(f.file, &o);
    GetOverlappedResult(f.file, &o, &n, TRUE);
    f.failure.store(stalled);
    return false;
}

// Safe from the console's handler thread. Every write is overlapped, so that
// none can hold a way out beyond its deadline. A file that refuses a write (a
// full disk) gets no more: a dump with a hole in it would lie.
void write_file(dump_file& f, const char* bytes, std::size_t length) {
    while (length > 0 && f.failure.load() == 0) {
        OVERLAPPED o{};
        o.Offset = static_cast<DWORD>(f.offset);
        o.OffsetHigh = static_cast<DWORD>(f.offset >> 32);
        o.hEvent = f.written;
        DWORD n = 0;
        if (!WriteFile(f.file, bytes, static_cast<DWORD>(length), nullptr, &o)) {
            if (GetLastError() != ERROR_IO_PENDING) {
                f.failure.store(GetLastError());
                return;
            }
            if (!await_write(f, o, n)) return;
        } else if (!GetOverlappedResult(f.file, &o, &n, FALSE)) {
            f.failure.store(GetLastError());
            return;
        }
        if (n == 0) {
            f.failure.store(ERROR_WRITE_FAULT);
            return;
        }
        f.offset += n;
        bytes += n;
        length -= n;
    }
}

void write_dump(const char* bytes, std::size_t length) { write_file(dump, bytes, length); }
void write_scenario(const char* bytes, std::size_t length) { write_file(scenario, bytes, length); }

DWORD WINAPI writer(void*) {
    recording_write_forever();
    return 0;
}

// Writes the dump's definitions, or the scenario's head: a file that cannot
// take them is refused.
platform_report start_recording(dump_file& f, const char* version) {
    f.written = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (f.written == nullptr) return windows_report(platform_fault::dump_not_writable, GetLastError());
    if (&f == &dump) {
        recording_start(write_dump, version);
    } else {
        recording_save_scenario(write_scenario, version);
    }
    const DWORD failure = f.failure.load();
    if (failure == 0) return {};
    return windows_report(platform_fault::dump_not_writable, failure == stalled ? ERROR_TIMEOUT : failure);
}

void close_file(dump_file& f) {
    CloseHandle(f.file);
    f.file = INVALID_HANDLE_VALUE;
}

// The dump shows how the code was typed: only the user who runs the safe may
// open it. An access list of one entry, that user's, not inherited from the
// folder. Filled once, in static storage.
struct private_access {
    union {
        TOKEN_USER user;
        unsigned char bytes[256];
    } token;
    union {
        ACL acl;
        unsigned char bytes[512];
    } list;
    SECURITY_DESCRIPTOR descriptor;
    SECURITY_ATTRIBUTES attributes;
};

private_access access;

bool make_private_access() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD size = 0;
    const bool known = GetTokenInformation(token, TokenUser, access.token.bytes, sizeof access.token.bytes, &size);
    CloseHandle(token);
    if (!known) return false;
    PSID user = access.token.user.User.Sid;
    if (!InitializeAcl(&access.list.acl, sizeof access.list.bytes, ACL_REVISION) ||
        !AddAccessAllowedAce(&access.list.acl, ACL_REVISION, FILE_ALL_ACCESS, user) ||
        !InitializeSecurityDescriptor(&access.descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorOwner(&access.descriptor, user, FALSE) ||
        !SetSecurityDescriptorDacl(&access.descriptor, TRUE, &access.list.acl, FALSE) ||
        !SetSecurityDescriptorControl(&access.descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return false;
    access.attributes = {sizeof access.attributes, &access.descriptor, FALSE};
    return true;
}

// A pipe or a device named on purpose is written as it is, and its handle
// returned; a disk file is closed again, for create_new() to replace.
HANDLE open_as_it_is(const char* path, DWORD flags) {
    const HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE || GetFileType(file) != FILE_TYPE_DISK) return file;
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
}

// Whether what path names may not be replaced, with the error the move would
// give: a file another program has open without letting it go (most do) is
// refused when the file is opened, before the console is taken, rather than
// when it is kept.
DWORD replace_refused(const char* path) {
    const HANDLE old = CreateFileA(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    if (old != INVALID_HANDLE_VALUE) {
        CloseHandle(old);
        return 0;
    }
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : error;
}

// A new file, created exclusively beside the path with the private access
// list, that replaces what the path named only once kept: a handle opened on
// an old file, whoever holds it, still reads the old one, a file the user may
// not replace is left as it was, and so is every old file while the new one
// waits. INVALID_HANDLE_VALUE, with the report, when it cannot be made.
HANDLE create_new(new_file& n, const char* path, DWORD flags, platform_report& report) {
    if (!make_private_access()) {
        report = windows_report(platform_fault::dump_not_private, GetLastError());
        return INVALID_HANDLE_VALUE;
    }
    n.path = path;
    HANDLE file = INVALID_HANDLE_VALUE;
    const DWORD refused = replace_refused(path);
    if (refused != 0) {
        report = windows_report(platform_fault::dump_not_writable, refused);
        return file;
    }
    DWORD error = ERROR_FILE_EXISTS;
    for (int i = 0; i < name_tries && file == INVALID_HANDLE_VALUE && error == ERROR_FILE_EXISTS; ++i) {
        const int length = std::snprintf(n.waiting, sizeof n.waiting, "%s.%06lx", path,
                                         (GetCurrentProcessId() * 16 + static_cast<DWORD>(i)) & 0xFFFFFFUL);
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof n.waiting) {
            error = ERROR_FILENAME_EXCED_RANGE;
            break;
        }
        file = CreateFileA(n.waiting, GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           &access.attributes, CREATE_NEW, flags, nullptr);
        error = GetLastError();
    }
    if (file == INVALID_HANDLE_VALUE) {
        n.waiting[0] = '\0';
        report = windows_report(platform_fault::dump_not_writable, error);
    }
    return file;
}

// A file still open with FILE_SHARE_DELETE goes once its last handle closes.
void drop_new(new_file& n) {
    if (n.waiting[0] == '\0') return;
    DeleteFileA(n.waiting);
    n.waiting[0] = '\0';
}

// 0, or the error of the move that failed.
DWORD keep_new(new_file& n) {
    if (n.waiting[0] == '\0') return 0;
    if (!MoveFileExA(n.waiting, n.path, MOVEFILE_REPLACE_EXISTING)) return GetLastError();
    n.waiting[0] = '\0';
    return 0;
}

// What the end of a run says about its files: at most two messages for
// each, gathered and written as one.
struct words_out {
    char text[4 * words_capacity];
    std::size_t length = 0;
};

words_out said;

void add_words(const dump_file& f, platform_fault fault, DWORD error) {
    platform_report report{.fault = fault};
    if (fault == platform_fault::dump_cut_short) report = windows_report(fault, error);
    said.length += f.words(report, f.path, said.text + said.length, sizeof said.text - said.length);
}

DWORD WINAPI write_words(void*) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), said.text, static_cast<DWORD>(said.length), &written, nullptr);
    return 0;
}

// Standard error is not ours to make overlapped, and a pipe whose reader
// stopped reading would hold a plain write for ever: the words go out on a
// thread of their own, waited for until the dump's deadline, and given up
// after it. A dump that used all its time still leaves them words_wait_us.
void say_words() {
    if (said.length == 0) return;
    const HANDLE thread = CreateThread(nullptr, 0, write_words, nullptr, 0, nullptr);
    if (thread == nullptr) return;
    std::int64_t left_us = dump.deadline_us.load() - monotonic_us();
    if (left_us < words_wait_us) left_us = words_wait_us;
    if (WaitForSingleObject(thread, static_cast<DWORD>(left_us / us_per_ms)) != WAIT_OBJECT_0)
        CancelSynchronousIo(thread);
    CloseHandle(thread);
}

// Opens the file and writes its head: a file that does not take it is
// refused, and a new one dropped.
platform_report open_file(dump_file& f, const char* path, const char* version, report_words words) {
    f.path = path;
    f.words = words;
    platform_report report{};
    f.file = open_as_it_is(path, FILE_FLAG_OVERLAPPED);
    if (f.file == INVALID_HANDLE_VALUE) f.file = create_new(f.created, path, FILE_FLAG_OVERLAPPED, report);
    if (f.file == INVALID_HANDLE_VALUE) return report;
    report = start_recording(f, version);
    if (report.fault != platform_fault::none) {
        close_file(f);
        drop_new(f.created);
    }
    return report;
}

// One thread writes both files.
platform_report start_writer() {
    if (writer_started) return {};
    writer_started = true;
    // A way out before the console is taken (no console at all) still
    // finishes the files.
    std::atexit(recording_file_finish);
    const HANDLE thread = CreateThread(nullptr, 0, writer, nullptr, 0, nullptr);
    if (thread == nullptr) return windows_report(platform_fault::dump_not_recording, GetLastError());
    CloseHandle(thread);
    return {};
}

// What happened to one file by the end of the run, gathered if anything did.
void say_outcome(const dump_file& f, const recording_outcome& outcome) {
    if (f.file == INVALID_HANDLE_VALUE || f.words == nullptr) return;
    const DWORD failure = f.failure.load();
    if (failure == stalled || (failure == 0 && !outcome.ended)) {
        add_words(f, platform_fault::dump_stalled, 0);
    } else if (failure != 0) {
        add_words(f, platform_fault::dump_cut_short, failure);
    }
    if (outcome.gaps > 0) add_words(f, platform_fault::dump_has_gaps, 0);
}

// A disk file's identity: its volume and its index there. A console or a
// pipe has none to compare, and cannot be replaced by the dump.
bool identity_of(HANDLE file, BY_HANDLE_FILE_INFORMATION& info) {
    return file != INVALID_HANDLE_VALUE && file != nullptr && GetFileType(file) == FILE_TYPE_DISK &&
           GetFileInformationByHandle(file, &info);
}

}  // namespace

platform_report windows_open_dump(const char* path, const char* version, report_words words) {
    const platform_report report = open_file(dump, path, version, words);
    return report.fault != platform_fault::none ? report : start_writer();
}

platform_report windows_open_scenario(const char* path, const char* version, report_words words) {
    const platform_report report = open_file(scenario, path, version, words);
    return report.fault != platform_fault::none ? report : start_writer();
}

std::FILE* windows_open_file(const char* path, platform_report& report) {
    HANDLE file = open_as_it_is(path, 0);
    if (file == INVALID_HANDLE_VALUE) file = create_new(written, path, 0, report);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    std::FILE* stream = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
    if (stream != nullptr) return stream;
    report = windows_report(platform_fault::dump_not_writable, ERROR_INVALID_HANDLE);
    if (fd >= 0) {
        _close(fd);
    } else {
        CloseHandle(file);
    }
    drop_new(written);
    return nullptr;
}

platform_report windows_keep_files(const char*& path) {
    for (new_file* n : {&dump.created, &scenario.created, &written}) {
        const DWORD failed = keep_new(*n);
        if (failed == 0) continue;
        path = n->path;
        return windows_report(platform_fault::dump_not_writable, failed);
    }
    return {};
}

void windows_drop_files() {
    for (new_file* n : {&dump.created, &scenario.created, &written}) drop_new(*n);
}

// The path is opened to learn what it names only when a standard stream is a
// disk file, and never in the device namespace: opening a pipe's name, or a
// port's, takes the pipe's one instance or wakes the port.
int windows_output_named(const char* path) {
    // Standard output, then standard error, as the streams' numbers count.
    BY_HANDLE_FILE_INFORMATION open[2]{};
    const bool on_disk[2] = {identity_of(GetStdHandle(STD_OUTPUT_HANDLE), open[0]),
                             identity_of(GetStdHandle(STD_ERROR_HANDLE), open[1])};
    if ((!on_disk[0] && !on_disk[1]) || std::strncmp(path, "\\\\.\\", 4) == 0) return 0;
    const HANDLE named = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION file{};
    const bool known = identity_of(named, file);
    if (named != INVALID_HANDLE_VALUE) CloseHandle(named);
    for (int i = 0; known && i < 2; ++i) {
        if (on_disk[i] && open[i].dwVolumeSerialNumber == file.dwVolumeSerialNumber &&
            open[i].nFileIndexHigh == file.nFileIndexHigh && open[i].nFileIndexLow == file.nFileIndexLow)
            return i + 1;
    }
    return 0;
}

void windows_panel_drawn(int lamp_lit, int lock_closed) {
    if (recording_on()) recording_panel(lamp_lit != 0, lock_closed != 0, monotonic_us());
}

// Both files end as one: the recorder writes them together. A run that ended
// before it began (no console, a second file refused) kept neither: the old
// files stay, and nothing is said of the new ones.
void recording_file_finish() {
    if ((dump.file == INVALID_HANDLE_VALUE && scenario.file == INVALID_HANDLE_VALUE) ||
        dump.finished.exchange(true))
        return;
    for (dump_file* f : {&dump, &scenario}) {
        if (f->created.waiting[0] == '\0') continue;
        drop_new(f->created);
        f->words = nullptr;
    }
    const std::int64_t ended_us = monotonic_us();
    dump.deadline_us.store(ended_us + finish_budget_us);
    scenario.deadline_us.store(ended_us + finish_budget_us);
    const recording_outcome outcome = recording_finish(ended_us);
    say_outcome(dump, outcome);
    say_outcome(scenario, outcome);
    say_words();
}
