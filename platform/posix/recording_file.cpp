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

// A new file made beside the path, put in its place only when kept: its
// name while it waits, or "" when there is none waiting.
struct new_file {
    const char* path = nullptr;
    char waiting[PATH_MAX] = "";
};

struct dump_file {
    int fd = -1;
    new_file created;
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
// The file the program writes itself (--play's dump).
new_file written;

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

// Whether the user may not put a new file in place of what path names, with
// the errno the rename would give: in a folder with the sticky bit (/tmp)
// only the old file's owner, the folder's or root may replace it. Told when
// the file is opened, before the terminal is taken, rather than when it is
// kept.
int replace_refused(const char* path) {
    struct stat named {};
    if (lstat(path, &named) != 0) return 0;
    // A name too long for this is too long for the new file's, and refused
    // there.
    char folder[PATH_MAX];
    if (std::snprintf(folder, sizeof folder, "%s", path) >= static_cast<int>(sizeof folder)) return 0;
    char* const slash = std::strrchr(folder, '/');
    if (slash == nullptr) {
        std::strcpy(folder, ".");
    } else {
        slash[slash == folder ? 1 : 0] = '\0';
    }
    struct stat parent {};
    if (stat(folder, &parent) != 0 || (parent.st_mode & S_ISVTX) == 0) return 0;
    const uid_t user = geteuid();
    return user == 0 || named.st_uid == user || parent.st_uid == user ? 0 : EPERM;
}

// The file shows how the code was typed: it is a new one, its owner's alone
// from the start (mkstemp's 0600, created exclusively), and only once kept
// does it replace what the path named. A descriptor opened on an old file,
// whoever holds it, still reads the old one; a file the user may not replace
// is left as it was, and so is every old file while the new one waits.
int create_new(new_file& n, const char* path) {
    n.path = path;
    const int refused = replace_refused(path);
    if (refused != 0) {
        errno = refused;
        return -1;
    }
    const int length = std::snprintf(n.waiting, sizeof n.waiting, "%s.XXXXXX", path);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof n.waiting) {
        n.waiting[0] = '\0';
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = mkstemp(n.waiting);
    if (fd < 0) {
        n.waiting[0] = '\0';
        return -1;
    }
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

// Safe in a signal handler.
void drop_new(new_file& n) {
    if (n.waiting[0] == '\0') return;
    unlink(n.waiting);
    n.waiting[0] = '\0';
}

// 0, or the errno of the rename that failed.
int keep_new(new_file& n) {
    if (n.waiting[0] == '\0') return 0;
    if (rename(n.waiting, n.path) != 0) return errno;
    n.waiting[0] = '\0';
    return 0;
}

// A FIFO, a terminal or another device named on purpose is written as it is:
// never truncated, replaced or made private, which are not the file's to do.
// Opening a FIFO waits for its reader, as a shell's redirection does. A path
// to a regular file or to nothing gets a new private file (create_new), to
// be kept or dropped. The descriptor, or -1 with errno.
int open_named(new_file& n, const char* path, bool& as_it_is) {
    as_it_is = false;
    struct stat named {};
    if (stat(path, &named) == 0 && !S_ISREG(named.st_mode)) {
        const int fd = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return -1;
        struct stat opened {};
        as_it_is = fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode);
        if (as_it_is) return fd;
        close(fd);
    }
    return create_new(n, path);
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

// Opens the file and writes its head: a file that does not take it is
// refused, and a new one dropped.
platform_report open_file(dump_file& f, const char* path, const char* version, report_words words) {
    f.path = path;
    f.words = words;
    // A FIFO's reader that goes away before the head is in raises SIGPIPE on
    // this thread: held back, and taken back once it is told by the write's
    // error, so that the file is refused like any other.
    sigset_t pipe_signal;
    sigset_t before;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    bool as_it_is = false;
    f.fd = open_named(f.created, path, as_it_is);
    platform_report report{};
    if (f.fd < 0) {
        report = posix_report(platform_fault::dump_not_writable, errno);
    } else {
        if (as_it_is) fcntl(f.fd, F_SETFL, fcntl(f.fd, F_GETFL) | O_NONBLOCK);
        report = start_recording(f, version);
    }
    if (f.fd >= 0 && report.fault != platform_fault::none) {
        drop_new(f.created);
        close(f.fd);
        f.fd = -1;
    }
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
    if (f.fd < 0 || f.words == nullptr) return;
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

std::FILE* posix_open_file(const char* path, platform_report& report) {
    bool as_it_is = false;
    const int fd = open_named(written, path, as_it_is);
    std::FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (file != nullptr) return file;
    report = posix_report(platform_fault::dump_not_writable, errno);
    if (fd >= 0) close(fd);
    drop_new(written);
    return nullptr;
}

platform_report posix_keep_files(const char*& path) {
    for (new_file* n : {&dump.created, &scenario.created, &written}) {
        const int failed = keep_new(*n);
        if (failed == 0) continue;
        path = n->path;
        return posix_report(platform_fault::dump_not_writable, failed);
    }
    return {};
}

void posix_drop_files() {
    for (new_file* n : {&dump.created, &scenario.created, &written}) drop_new(*n);
}

void posix_say_broken_pipes() { signal(SIGPIPE, SIG_IGN); }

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

// Both files end as one: the recorder writes them together. A run that ended
// before it began (no terminal, a second file refused) kept neither: the old
// files stay, and nothing is said of the new ones.
void recording_file_finish() {
    if ((dump.fd < 0 && scenario.fd < 0) || dump.finished.exchange(true)) return;
    for (dump_file* f : {&dump, &scenario}) {
        if (f->created.waiting[0] == '\0') continue;
        drop_new(f->created);
        f->words = nullptr;
    }
    const std::int64_t ended_us = now_us();
    const std::int64_t deadline = monotonic_ns() + finish_budget_ms * ns_per_ms;
    dump.deadline_ns.store(deadline);
    scenario.deadline_ns.store(deadline);
    const recording_outcome outcome = recording_finish(ended_us);
    say_outcome(dump, outcome);
    say_outcome(scenario, outcome);
}
