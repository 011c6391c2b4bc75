#include "platform/posix/recording_file.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/backend.h"
#include "platform/posix/clock.h"
#include "waveform/recording.h"

namespace {

// Once a way out has put the terminal back, the file gets this long to take
// the rest of the dump; what it has not taken by then is given up.
constexpr std::int64_t finish_budget_ms = 300;
// A stalled reader is waited for in slices of this, so that the writer
// thread lets go soon after a way out has set the deadline.
constexpr int stalled_slice_ms = 50;
// How long the words at a way out wait for standard error to take them.
constexpr int words_wait_ms = 100;
constexpr std::size_t words_capacity = 512;
constexpr std::int64_t no_deadline = INT64_MAX;
// Why the dump stops early, when no write failed: the deadline ran out.
constexpr int stalled = -1;

struct dump_file {
    int fd = -1;
    const char* path = nullptr;
    report_words words = nullptr;
    // 0 while every write went through; else the errno of the one that
    // failed, or stalled. Set once, by whoever writes the file.
    std::atomic<int> failure{0};
    std::atomic<std::int64_t> deadline_ns{no_deadline};
    std::atomic<bool> finished{false};
};

// The dump of the run (--vcd) and the scenario of its presses
// (--save-scenario): each its own file, written alike.
dump_file dump;
dump_file scenario;
bool writer_started = false;

std::int64_t now_us() { return monotonic_ns() / ns_per_us; }

// Waits for room in a file that has none (a FIFO whose reader stopped
// reading, a terminal paused with Ctrl+S), until the deadline if one is set.
bool await_room(const dump_file& f) {
    for (;;) {
        const std::int64_t left_ms = (f.deadline_ns.load() - monotonic_ns()) / ns_per_ms;
        if (left_ms <= 0) return false;
        struct pollfd p {f.fd, POLLOUT, 0};
        const int ready = poll(&p, 1, left_ms < stalled_slice_ms ? static_cast<int>(left_ms) : stalled_slice_ms);
        // A reader that went away shows as an error, which the write reports.
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return true;
    }
}

// Safe in a signal handler. The descriptor never blocks, so no write can hold
// a way out beyond its deadline. A file that refuses a write (a full disk)
// gets no more: a dump with a hole in it would lie.
void write_file(dump_file& f, const char* bytes, std::size_t length) {
    const int saved_errno = errno;
    while (length > 0 && f.failure.load() == 0) {
        const ssize_t n = write(f.fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!await_room(f)) f.failure.store(stalled);
            continue;
        }
        if (n <= 0) {
            f.failure.store(n < 0 ? errno : EIO);
            break;
        }
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
    errno = saved_errno;
}

void write_dump(const char* bytes, std::size_t length) { write_file(dump, bytes, length); }
void write_scenario(const char* bytes, std::size_t length) { write_file(scenario, bytes, length); }

void* writer(void*) {
    recording_write_forever();
    return nullptr;
}

// Writes the dump's definitions, or the scenario's head: a file that cannot
// take them is refused.
platform_report start_recording(dump_file& f, const char* version) {
    if (&f == &dump) {
        recording_start(write_dump, version);
    } else {
        recording_save_scenario(write_scenario, version);
    }
    const int failure = f.failure.load();
    if (failure == 0) return {};
    return posix_report(platform_fault::dump_not_writable, failure == stalled ? EAGAIN : failure);
}

// A FIFO, a terminal or another device named on purpose is written as it is:
// never truncated, replaced or made private, which are not the dump's to do.
// Opening a FIFO waits for its reader, as a shell's redirection does.
platform_report open_as_it_is(dump_file& f, const char* path, const char* version, bool& regular) {
    f.fd = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (f.fd < 0) return posix_report(platform_fault::dump_not_writable, errno);
    struct stat opened {};
    regular = fstat(f.fd, &opened) == 0 && S_ISREG(opened.st_mode);
    if (regular) {
        close(f.fd);
        f.fd = -1;
        return {};
    }
    fcntl(f.fd, F_SETFL, fcntl(f.fd, F_GETFL) | O_NONBLOCK);
    return start_recording(f, version);
}

// The dump shows how the code was typed: it is a new file, its owner's alone
// from the start (mkstemp's 0600, created exclusively), and only once it has
// taken the definitions does it replace what the path named. A descriptor
// opened on an old file, whoever holds it, still reads the old one; a file
// the user may not replace is left as it was.
platform_report create_private(dump_file& f, const char* path, const char* version) {
    char temporary[PATH_MAX];
    const int length = std::snprintf(temporary, sizeof temporary, "%s.XXXXXX", path);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof temporary)
        return posix_report(platform_fault::dump_not_writable, ENAMETOOLONG);
    f.fd = mkstemp(temporary);
    if (f.fd < 0) return posix_report(platform_fault::dump_not_writable, errno);
    fcntl(f.fd, F_SETFD, FD_CLOEXEC);
    platform_report report = start_recording(f, version);
    if (report.fault == platform_fault::none && rename(temporary, path) != 0)
        report = posix_report(platform_fault::dump_not_writable, errno);
    if (report.fault != platform_fault::none) {
        unlink(temporary);
        close(f.fd);
        f.fd = -1;
    }
    return report;
}

// The system's words for error, as posix_report() gives them, but safe in a
// signal handler: no stdio, and a description that needs no locale.
void add_system_words(platform_report& report, int error) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    const char* description = strerrordesc_np(error);
#else
    const char* description = std::strerror(error);
#endif
    if (description == nullptr) return;
    char* out = report.system_words;
    char* const end = out + sizeof report.system_words - 1;
    for (const char* text : {": ", description})
        for (; *text != '\0' && out < end; ++text) *out++ = *text;
    *out = '\0';
}

// The words go out as the terminal's last line; standard error, unlike the
// dump, is not ours to make non-blocking, so they wait for room first.
void say(const dump_file& f, platform_fault fault, int error) {
    platform_report report{.fault = fault};
    if (fault == platform_fault::dump_cut_short) add_system_words(report, error);
    char text[words_capacity];
    const std::size_t length = f.words(report, f.path, text, sizeof text);
    struct pollfd p {STDERR_FILENO, POLLOUT, 0};
    if (poll(&p, 1, words_wait_ms) > 0 && (p.revents & POLLOUT) != 0) {
        const ssize_t written = write(STDERR_FILENO, text, length);
        static_cast<void>(written);
    }
}

// A file that the user named on purpose is written as it is; a path to a
// regular file or to nothing gets a new private file (create_private).
platform_report open_file(dump_file& f, const char* path, const char* version, report_words words) {
    f.path = path;
    f.words = words;
    struct stat named {};
    bool regular = true;
    platform_report report{};
    // A FIFO's reader that goes away before the head is in raises SIGPIPE on
    // this thread: held back, and taken back once it is told by the write's
    // error, so that the file is refused like any other.
    sigset_t pipe_signal;
    sigset_t before;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    if (stat(path, &named) == 0 && !S_ISREG(named.st_mode)) report = open_as_it_is(f, path, version, regular);
    if (regular) report = create_private(f, path, version);
    // Pending, so sigwait() takes it at once.
    sigset_t pending;
    int taken;
    if (!sigismember(&before, SIGPIPE) && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE))
        sigwait(&pipe_signal, &taken);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return report;
}

// The writer thread takes no signal: the handlers that put the terminal back
// and finish the files run on the safe's thread, whose state they know, and a
// reader that went away is told by the write's error rather than SIGPIPE.
// One thread writes both files.
platform_report start_writer() {
    if (writer_started) return {};
    writer_started = true;
    // A way out before the terminal is taken (no terminal at all) still
    // finishes the files.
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

// What happened to one file by the end of the run, said if anything did.
void say_outcome(const dump_file& f, const recording_outcome& outcome) {
    if (f.fd < 0) return;
    const int failure = f.failure.load();
    if (failure == stalled || (failure == 0 && !outcome.ended)) {
        say(f, platform_fault::dump_stalled, 0);
    } else if (failure != 0) {
        say(f, platform_fault::dump_cut_short, failure);
    }
    if (outcome.gaps > 0) say(f, platform_fault::dump_has_gaps, 0);
}

}  // namespace

platform_report posix_open_dump(const char* path, const char* version, report_words words) {
    const platform_report report = open_file(dump, path, version, words);
    return report.fault != platform_fault::none ? report : start_writer();
}

platform_report posix_open_scenario(const char* path, const char* version, report_words words) {
    const platform_report report = open_file(scenario, path, version, words);
    return report.fault != platform_fault::none ? report : start_writer();
}

int posix_output_named(const char* path) {
    struct stat named {};
    if (stat(path, &named) != 0) return 0;
    for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat open_file {};
        if (fstat(stream, &open_file) == 0 && open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino)
            return stream;
    }
    return 0;
}

void posix_panel_drawn(int lamp_lit, int lock_closed) {
    if (recording_on()) recording_panel(lamp_lit != 0, lock_closed != 0, now_us());
}

// Both files end as one: the recorder writes them together.
void recording_file_finish() {
    if ((dump.fd < 0 && scenario.fd < 0) || dump.finished.exchange(true)) return;
    const std::int64_t ended_us = now_us();
    const std::int64_t deadline = monotonic_ns() + finish_budget_ms * ns_per_ms;
    dump.deadline_ns.store(deadline);
    scenario.deadline_ns.store(deadline);
    const recording_outcome outcome = recording_finish(ended_us);
    say_outcome(dump, outcome);
    say_outcome(scenario, outcome);
}
