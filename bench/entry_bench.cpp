// How closely the real safe keeps its code entry's schedule, how fast the lamp
// answers a release, and what the safe costs while it waits: the bench plays
// a kitty terminal, starts a registration, times every lamp change of one
// full entry as it is read from the terminal, then runs short cycles whose
// first entry is cut short by ten presses, for more release samples.
//
//   entry_bench [short cycles, default 20] [dump file]
//
// Given a dump file, the safe records the run into it (--vcd), so that the
// figures show what recording costs.

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/terminal_peer.h"

namespace {

using namespace std::chrono_literals;

constexpr int default_short_cycles = 20;

// The lamp's changes through one full entry, in ms from the dark line after
// the release: the prompts and digit windows, then the confirmation entry's
// first flash, which comes a one-second pause and the entry's own opening
// pause after the 24.999 s entry.
constexpr int entry_changes_ms[] = {1000,  1200,  3000,  8000,  9000,  9200,  9500,
                                    9700,  11000, 16000, 17000, 17200, 17333, 17533,
                                    17666, 17866, 18999, 23999, 26999};
constexpr int entry_change_count = sizeof entry_changes_ms / sizeof entry_changes_ms[0];
constexpr int entry_ms = 24999;
constexpr int before_confirmation_ms = 2000;
constexpr int units_window_change = 2;  // the third change opens the units window
// The code is 1: the tens and hundreds windows see no press. Each pair is the
// changes that open and close one of them.
constexpr int idle_windows[][2] = {{8, 9}, {16, 17}};

// A digit of ten presses makes the entry malformed; the error signal that
// follows is ten flashes.
constexpr int malforming_presses = 10;
constexpr int error_changes = 20;
constexpr auto into_window = 300ms;
constexpr auto between_taps = 300ms;

constexpr auto start_limit = 3s;
constexpr auto press_to_lamp_limit = 3s;
constexpr auto change_limit = 7s;
constexpr auto exit_limit = 3s;

constexpr double duration_error_target_ms = 1.0;
constexpr double drift_target_ms = 5.0;
constexpr double release_latency_target_ms = 1.0;
constexpr double cpu_target_percent = 0.1;
constexpr double idle_window_wake_ups_target = 20;
constexpr std::uint64_t allocations_target = 0;

const char* const counter_variable = "SAFE_ALLOC_COUNTER";

volatile std::uint64_t* allocations = nullptr;
std::vector<double> release_latencies_ms;

double ms_between(peer_time from, peer_time to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Why the bench stopped short. Thrown, so that the terminal played is
// finished, and the safe on it killed, on the way out.
struct failure {
    const char* what;
};

[[noreturn]] void give_up(const char* what) { throw failure{what}; }

status_line next_change(terminal_peer& peer, peer_clock::duration limit, bool lit) {
    status_line change{};
    if (!peer.next_lamp_change(limit, change)) give_up("the lamp stopped changing");
    if (change.lamp_lit != lit) give_up(lit ? "the lamp went out where it should light" : "the lamp lit where it should go out");
    return change;
}

// A shared file the preloaded counter adds to; zero to begin with.
std::string make_counter_file() {
    char path[] = "/tmp/safe-allocations-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || ftruncate(fd, sizeof(std::uint64_t)) != 0) give_up("cannot make the counter file");
    void* shared = mmap(nullptr, sizeof(std::uint64_t), PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (shared == MAP_FAILED) give_up("cannot map the counter file");
    allocations = static_cast<volatile std::uint64_t*>(shared);
    return path;
}

std::string read_proc(pid_t pid, const char* file) {
    const std::string path = "/proc/" + std::to_string(pid) + "/" + file;
    char text[4096] = {};
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) give_up("cannot read the safe's /proc files");
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) give_up("cannot read the safe's /proc files");
    return text;
}

// What the safe has cost so far: processor time to the nanosecond (the
// scheduler's own count, where /proc/PID/stat has 10 ms ticks) and the times
// it went to sleep of its own accord, each of which is one wake-up. The safe
// has one thread, so its process is that thread.
struct cost {
    double cpu_s;
    long long wake_ups;
};

cost cost_so_far(pid_t pid) {
    const std::string schedstat = read_proc(pid, "schedstat");
    const std::string status = read_proc(pid, "status");
    const char label[] = "voluntary_ctxt_switches:";
    const std::size_t at = status.find(label);
    if (at == std::string::npos) give_up("no voluntary_ctxt_switches in the safe's status");
    return {static_cast<double>(std::strtoull(schedstat.c_str(), nullptr, 10)) / 1e9,
            std::strtoll(status.c_str() + at + sizeof label - 1, nullptr, 10)};
}

// Holds the space bar until the lamp lights and lets go: the dark line after
// the release starts an entry. Records the release's latency.
peer_time press_and_release(terminal_peer& peer) {
    peer.key_down(key::space);
    next_change(peer, press_to_lamp_limit, true);
    const peer_time released = peer.key_up(key::space);
    const status_line dark = next_change(peer, 1s, false);
    release_latencies_ms.push_back(ms_between(released, dark.at));
    return dark.at;
}

void tap_into_window(terminal_peer& peer, const status_line& window, int presses) {
    std::this_thread::sleep_until(window.at + into_window);
    for (int i = 0; i < presses; ++i) {
        peer.tap(key::space);
        std::this_thread::sleep_for(between_taps);
    }
}

// Ten presses in the units window: the entry ends after the window's pause
// and the registration is refused with the error signal. Starts with the
// prompt's flash lit.
void malform_units_digit_after_prompt(terminal_peer& peer) {
    next_change(peer, change_limit, false);
    tap_into_window(peer, next_change(peer, change_limit, true), malforming_presses);
    next_change(peer, change_limit, false);
    for (int i = 0; i < error_changes; ++i) next_change(peer, change_limit, i % 2 == 0);
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100 * static_cast<double>(values.size())));
    return values[std::max<std::size_t>(rank, 1) - 1];
}

const char* verdict(bool met) { return met ? "ok" : "MISSED"; }

int bench(int argc, char** argv) {
    const int short_cycles = argc > 1 ? std::atoi(argv[1]) : default_short_cycles;
    const std::string counter_path = make_counter_file();

    terminal_peer peer;
    peer_options options;
    options.program = SAFE_BINARY;
    options.kind = terminal_kind::kitty;
    options.environment = {std::string("LD_PRELOAD=") + ALLOC_COUNTER_LIBRARY,
                           std::string(counter_variable) + "=" + counter_path};
    if (argc > 2) options.arguments = {"--vcd", argv[2]};
    if (!peer.start(options)) give_up("cannot start the safe");
    if (!peer.wait_status_lines(1, start_limit)) give_up("the safe showed no status line");
    // Start-up allocates (the locale, the converter), so a count of zero here
    // means the counter is not preloaded.
    const std::uint64_t allocations_at_start = *allocations;
    if (allocations_at_start == 0) give_up("the allocation counter counted nothing: not preloaded?");
    peer.skip_lamp_changes();
    const pid_t safe = peer.program_pid();

    std::printf("one full entry: the first registration entry, code 1\n");
    const peer_time t0 = press_and_release(peer);
    const cost at_t0 = cost_so_far(safe);
    peer_time changes[entry_change_count];
    cost costs[entry_change_count];
    for (int i = 0; i < entry_change_count; ++i) {
        const status_line change = next_change(peer, change_limit, i % 2 == 0);
        changes[i] = change.at;
        costs[i] = cost_so_far(safe);
        if (i == units_window_change) tap_into_window(peer, change, 1);
    }
    const double cpu_used = costs[entry_change_count - 1].cpu_s - at_t0.cpu_s;
    const long long entry_wake_ups = costs[entry_change_count - 1].wake_ups - at_t0.wake_ups;
    const double cpu_wall_s = ms_between(t0, changes[entry_change_count - 1]) / 1000;

    // The confirmation, whose prompt has just lit, is cut short: that brings
    // the safe back to its main loop quickly.
    malform_units_digit_after_prompt(peer);

    std::printf("%d short cycles: press, release, ten presses for the units digit\n", short_cycles);
    for (int cycle = 0; cycle < short_cycles; ++cycle) {
        press_and_release(peer);
        next_change(peer, change_limit, true);
        malform_units_digit_after_prompt(peer);
    }
    const std::uint64_t allocations_at_end = *allocations;

    peer.key_down(key::ctrl_c);
    peer.wait_exit(exit_limit);
    peer.finish();
    unlink(counter_path.c_str());

    std::printf("\nlamp durations through the entry (ms)\n");
    std::printf("  %-4s %10s %10s %8s\n", "lamp", "schedule", "measured", "error");
    std::vector<double> errors;
    peer_time previous = t0;
    int previous_ms = 0;
    for (int i = 0; i < entry_change_count; ++i) {
        const double measured = ms_between(previous, changes[i]);
        const int scheduled = entry_changes_ms[i] - previous_ms;
        const double error = measured - scheduled;
        errors.push_back(std::fabs(error));
        std::printf("  %-4s %10d %10.3f %+8.3f\n", i % 2 == 0 ? "off" : "on", scheduled, measured,
                    error);
        previous = changes[i];
        previous_ms = entry_changes_ms[i];
    }
    const double drift =
        ms_between(t0, changes[entry_change_count - 1]) - before_confirmation_ms - entry_ms;
    const double error_p99 = percentile(errors, 99);
    const double latency_p99 = percentile(release_latencies_ms, 99);
    const double cpu_percent = 100 * cpu_used / cpu_wall_s;
    const std::uint64_t allocations_after_start = allocations_at_end - allocations_at_start;

    std::printf("\nduration error |ms|:  median %.3f  p99 %.3f  max %.3f   target p99 <= %.3f  %s\n",
                percentile(errors, 50), error_p99, percentile(errors, 100),
                duration_error_target_ms, verdict(error_p99 <= duration_error_target_ms));
    std::printf("entry drift (ms):     %+.3f   target <= %.3f  %s\n", drift, drift_target_ms,
                verdict(std::fabs(drift) <= drift_target_ms));
    std::printf("release to dark (ms): median %.3f  p99 %.3f  (%zu samples)   target p99 <= %.3f  %s\n",
                percentile(release_latencies_ms, 50), latency_p99, release_latencies_ms.size(),
                release_latency_target_ms, verdict(latency_p99 <= release_latency_target_ms));
    std::printf("cpu in the entry:     %.4f s in %.3f s = %.3f %% of one core   target <= %.3f %%  %s\n",
                cpu_used, cpu_wall_s, cpu_percent, cpu_target_percent,
                verdict(cpu_percent <= cpu_target_percent));
    std::printf("wake-ups in the entry: %lld in %.3f s = %.1f per second\n", entry_wake_ups,
                cpu_wall_s, static_cast<double>(entry_wake_ups) / cpu_wall_s);
    for (const auto& window : idle_windows) {
        const long long wake_ups = costs[window[1]].wake_ups - costs[window[0]].wake_ups;
        const double seconds = ms_between(changes[window[0]], changes[window[1]]) / 1000;
        const double per_second = static_cast<double>(wake_ups) / seconds;
        std::printf("wake-ups in a window without presses: %lld in %.3f s = %.1f per second   target <= %.0f  %s\n",
                    wake_ups, seconds, per_second, idle_window_wake_ups_target,
                    verdict(per_second <= idle_window_wake_ups_target));
    }
    std::printf("heap allocations after start-up: %llu   target %llu  %s\n",
                static_cast<unsigned long long>(allocations_after_start),
                static_cast<unsigned long long>(allocations_target),
                verdict(allocations_after_start <= allocations_target));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return bench(argc, argv);
    } catch (const failure& f) {
        std::fprintf(stderr, "entry_bench: %s\n", f.what);
        return 1;
    }
}
