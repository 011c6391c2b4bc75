#include "platform/posix/recording_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix/backend.h"
#include "platform/posix/clock.h"
#include "waveform/recording.h"

namespace {

// Only the owner reads it: the dump shows how the code was typed.
constexpr mode_t dump_mode = 0600;

int dump_fd = -1;
volatile sig_atomic_t dump_failed = 0;

std::int64_t now_us() { return monotonic_ns() / ns_per_us; }

// Safe in a signal handler. A file that refuses a write (a full disk) gets
// no more: a dump with a hole in it would lie.
void write_dump(const char* bytes, std::size_t length) {
    while (length > 0 && dump_failed == 0) {
        const ssize_t n = write(dump_fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            dump_failed = 1;
            return;
        }
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

void* writer(void*) {
    recording_write_forever();
    return nullptr;
}

}  // namespace

// The writer thread takes no signal: the handlers that put the terminal back
// and finish the dump run on the safe's thread, whose state they know.
platform_report posix_open_dump(const char* path, const char* version) {
    dump_fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, dump_mode);
    if (dump_fd < 0) return posix_report(platform_fault::dump_not_writable, errno);
    // A file that was there before keeps its mode on open; a dump of the
    // code's timing must not stay readable by others for that. Only a plain
    // file is changed: a device or a pipe given as the path is not the dump's
    // to change.
    struct stat existing {};
    if (fstat(dump_fd, &existing) == 0 && S_ISREG(existing.st_mode) &&
        (existing.st_mode & 0777) != dump_mode && fchmod(dump_fd, dump_mode) != 0) {
        const int failed = errno;
        close(dump_fd);
        return posix_report(platform_fault::dump_not_private, failed);
    }
    recording_start(write_dump, version);
    // A way out before the terminal is taken (no terminal at all) still
    // finishes the file.
    std::atexit(recording_file_finish);
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    pthread_t thread;
    const int failed = pthread_create(&thread, nullptr, writer, nullptr);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (failed != 0) return posix_report(platform_fault::dump_not_recording, failed);
    pthread_detach(thread);
    return {};
}

void posix_panel_drawn(int lamp_lit, int lock_closed) {
    if (recording_on()) recording_panel(lamp_lit != 0, lock_closed != 0, now_us());
}

void recording_file_finish() { recording_finish(now_us()); }
