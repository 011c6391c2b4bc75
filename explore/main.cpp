// safe-explore: simulated people, each from a seed, played through the real
// device on the virtual platform and through the model of the rules; a run
// that parts from the model or breaks a promise is shrunk and written as a
// scenario that --play fails on.

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "explore/boundaries.h"
#include "explore/exhaustive.h"
#include "explore/out_folder.h"
#include "explore/person.h"
#include "explore/shrink.h"
#include "explore/trial.h"

namespace {

constexpr int exit_held = 0;
constexpr int exit_missed = 1;
constexpr int exit_usage = 2;
constexpr int exit_failed = 3;
constexpr double default_seconds = 10;
// Less than a millisecond is taken for a slip (a unit mistaken), not a
// campaign. Each job plays its first person before it looks at the clock, so
// any time allowed plays someone.
constexpr double least_seconds = 0.001;
constexpr double progress_every_s = 0.5;
constexpr int wait_step_ms = 100;
constexpr int most_jobs = 256;
// Each shard of a campaign takes its own range of seeds, this wide, from the
// first seed on: more than any campaign runs.
constexpr std::uint64_t shard_seeds = 1ULL << 40;
constexpr std::size_t path_capacity = 1024;
constexpr std::size_t missed_capacity = 8192;

const char* const usage_text =
    "Usage: safe-explore [--seconds S] [--people N] [--seed N] [--jobs N] [--shard K/N] [--out DIR]\n"
    "       safe-explore --exhaustive [--jobs N] [--out DIR]\n"
    "       safe-explore --boundaries [--jobs N] [--out DIR]\n"
    "       safe-explore --scenario-of SEED [--out DIR]\n"
    "Plays simulated people, each from a seed, through the safe and through a model\n"
    "of its rules, and fails on any difference or broken promise.\n"
    "  --seconds S      run for S seconds, from 0.001 (10 unless --people is given)\n"
    "  --people N       stop after N people (per shard)\n"
    "  --seed N         the first seed (1)\n"
    "  --jobs N         N processes on this machine's cores (1)\n"
    "  --shard K/N      the K-th of N disjoint ranges of seeds, for a batch of machines\n"
    "  --exhaustive     every registered code against every entered code, and every\n"
    "                   position of a malformed digit\n"
    "  --boundaries     every transition of the rules' phases, with a press, a\n"
    "                   release or a power cut a millisecond before, at and after\n"
    "                   its deadline and inside it, each run then probed with a\n"
    "                   later tap\n"
    "  --scenario-of S  write seed S's run as a scenario, and nothing else\n"
    "  --out DIR        where a failing run's scenario goes (.), made if missing\n"
    "--exhaustive, --boundaries and --scenario-of refuse the options of a campaign\n"
    "of people. On a terminal the progress shows on standard error.\n"
    "Exit status: 0 everything held, 3 a run failed (the scenario's path on the\n"
    "last line), 2 a usage error, 1 --boundaries could not reach every pair.\n";

struct options {
    double seconds = 0;
    std::uint64_t people = 0;
    std::uint64_t seed = 1;
    int jobs = 1;
    std::uint64_t shard = 1;
    std::uint64_t shards = 1;
    bool exhaustive = false;
    bool boundaries = false;
    bool scenario_of = false;
    std::uint64_t scenario_seed = 0;
    std::string out = ".";
    std::string people_option;  // the first option given that only a campaign of people reads
    bool jobs_given = false;
};

// What a job hands back to the campaign, through memory shared across fork.
struct job_result {
    coverage reached;
    int failed;
    char scenario[path_capacity];
    char what[path_capacity];
    char note[path_capacity];
    std::uint64_t pairs;
    std::uint64_t covered;
    std::uint64_t probes;
    char missed[missed_capacity];
};

struct shared_area {
    std::atomic<int> stop;
    job_result jobs[most_jobs];
};

bool number(std::string_view text, std::uint64_t& value) {
    if (text.empty() || text.size() > 19) return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

int usage_error(const std::string& what) {
    std::fprintf(stderr, "safe-explore: %s\nTry 'safe-explore --help'.\n", what.c_str());
    return exit_usage;
}

// 0 when the command line read well; otherwise the exit status.
int read_options(int argc, char** argv, options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help") {
            std::fputs(usage_text, stdout);
            std::exit(exit_held);
        }
        if (arg == "--exhaustive") {
            o.exhaustive = true;
            continue;
        }
        if (arg == "--boundaries") {
            o.boundaries = true;
            continue;
        }
        if (i + 1 >= argc) return usage_error("unknown option or missing value: " + std::string(arg));
        const std::string_view value = argv[++i];
        std::uint64_t n = 0;
        if ((arg == "--seconds" || arg == "--people" || arg == "--seed" || arg == "--shard") && o.people_option.empty())
            o.people_option = arg;
        if (arg == "--seconds") {
            char* end = nullptr;
            const std::string copy(value);
            o.seconds = std::strtod(copy.c_str(), &end);
            // Digits only: strtod also reads "inf", "nan", " 5" and hexadecimal.
            const bool plain = !copy.empty() && copy.find_first_not_of("0123456789.eE+-") == std::string::npos &&
                               copy[0] != '+' && copy[0] != '-';
            if (!plain || *end != '\0' || !std::isfinite(o.seconds) || o.seconds < least_seconds)
                return usage_error("--seconds takes a number of seconds from 0.001");
        } else if (arg == "--people") {
            if (!number(value, o.people) || o.people == 0) return usage_error("--people takes a positive whole number");
        } else if (arg == "--seed") {
            if (!number(value, o.seed)) return usage_error("--seed takes a whole number");
        } else if (arg == "--jobs") {
            if (!number(value, n) || n == 0 || n > most_jobs) return usage_error("--jobs takes a number from 1 to 256");
            o.jobs = static_cast<int>(n);
            o.jobs_given = true;
        } else if (arg == "--shard") {
            const std::size_t slash = value.find('/');
            if (slash == std::string_view::npos || !number(value.substr(0, slash), o.shard) ||
                !number(value.substr(slash + 1), o.shards) || o.shards == 0 || o.shard == 0 || o.shard > o.shards)
                return usage_error("--shard takes K/N with 1 <= K <= N");
        } else if (arg == "--scenario-of") {
            if (!number(value, o.scenario_seed)) return usage_error("--scenario-of takes a seed");
            o.scenario_of = true;
        } else if (arg == "--out") {
            o.out = std::string(value);
        } else {
            return usage_error("unknown option: " + std::string(arg));
        }
    }
    // A mode that does not read an option refuses it rather than let the user
    // believe it did something.
    const char* mode = o.scenario_of ? "--scenario-of" : o.exhaustive ? "--exhaustive" : o.boundaries ? "--boundaries" : nullptr;
    if (o.exhaustive && o.boundaries) return usage_error("--exhaustive and --boundaries are two campaigns: give one");
    if (o.scenario_of && (o.exhaustive || o.boundaries))
        return usage_error("--scenario-of writes one scenario and plays no campaign");
    if (mode != nullptr && !o.people_option.empty())
        return usage_error(o.people_option + " does not apply to " + mode);
    if (o.scenario_of && o.jobs_given) return usage_error("--jobs does not apply to --scenario-of");
    if (o.seconds == 0 && o.people == 0) o.seconds = default_seconds;
    return 0;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <std::size_t n>
void copy_text(char (&to)[n], const std::string& from) {
    std::snprintf(to, n, "%s", from.c_str());
}

// A failing run, shrunk and written out, into the job's result.
void report_failure(job_result& r, const options& o, const trial& t, const std::string& name,
                    const std::string& heading) {
    const trial small = shrink(t);
    const std::string what = check_trial(small, nullptr).what;
    std::string head = heading + "\nShrunk from " + std::to_string(t.holds.size()) + " holds to " +
                       std::to_string(small.holds.size()) + "; it fails with: " + what;
    if (small.first_tick != 0) head += "\nIt fails only with the tick count starting at " + std::to_string(small.first_tick);
    const std::string text = scenario_text(small, head);
    const written w = write_whole_file(o.out, name, text);
    r.failed = 1;
    copy_text(r.what, heading + ": " + what);
    copy_text(r.note, w.note);
    if (w.path.empty()) {
        // Nowhere took the file: the scenario goes out whole on standard error rather than be lost.
        std::fprintf(stderr, "safe-explore: %s; the scenario follows.\n%s", w.note.c_str(), text.c_str());
        std::fflush(stderr);
        copy_text(r.scenario, "(the scenario is on standard error)");
    } else {
        copy_text(r.scenario, w.path);
    }
}

// --- progress on a terminal -------------------------------------------------

// Shown by the process that waits: the parent, or the only job itself.
struct progress_line {
    bool on = false;
    bool shown = false;
    std::chrono::steady_clock::time_point start;
    double last = 0;
};

progress_line progress;

// People so far, failures and time left, on one line rewritten in place. The
// figures are read while the jobs write them: a moment old at worst.
void show_progress(const options& o, const shared_area& shared, bool now) {
    if (!progress.on) return;
    const double elapsed = seconds_since(progress.start);
    if (!now && elapsed - progress.last < progress_every_s) return;
    progress.last = elapsed;
    std::uint64_t people = 0;
    int failed = 0;
    for (int job = 0; job < o.jobs; ++job) {
        people += shared.jobs[job].reached.people;
        failed += shared.jobs[job].failed;
    }
    char left[64] = "";
    if (o.seconds > 0 && !o.exhaustive && !o.boundaries)
        std::snprintf(left, sizeof left, ", %.0f s left", std::ceil(std::max(0.0, o.seconds - elapsed)));
    std::fprintf(stderr, "\r%llu people, %d failed%s\033[K", static_cast<unsigned long long>(people), failed, left);
    std::fflush(stderr);
    progress.shown = true;
}

void clear_progress() {
    if (!progress.shown) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

// --- signals ----------------------------------------------------------------

// The signals that end a process by default and that a user or a system
// sends; the children get each one too. Any other end of the parent, a
// SIGKILL included, ends them through PR_SET_PDEATHSIG.
constexpr int forwarded[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2};

pid_t child_pids[most_jobs];
volatile sig_atomic_t child_count = 0;

void forward_and_end(int sig) {
    for (int i = 0; i < child_count; ++i)
        if (child_pids[i] > 0) kill(child_pids[i], sig);
    // The handler was reset on entry: raised again, the signal ends this process as it would have.
    raise(sig);
}

void forward_signals() {
    for (const int sig : forwarded) {
        struct sigaction now {};
        sigaction(sig, nullptr, &now);
        if (now.sa_handler == SIG_IGN) continue;  // nohup and the like: kept ignored
        struct sigaction act {};
        act.sa_handler = forward_and_end;
        act.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigemptyset(&act.sa_mask);
        sigaction(sig, &act, nullptr);
    }
}

void block_forwarded(int how) {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : forwarded) sigaddset(&set, sig);
    sigprocmask(how, &set, nullptr);
}

// In a child: it ends with its parent, however the parent ends.
void follow_parent(pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) std::_Exit(1);  // the parent ended before the line above
}

// Waits for every child, showing the progress meanwhile; false when one
// ended abnormally.
bool wait_children(const options& o, const shared_area& shared) {
    bool all_well = true;
    int left = child_count;
    while (left > 0) {
        // Reaped and struck off with the signals held, so that none is sent
        // to a process id the system may have given to another.
        block_forwarded(SIG_BLOCK);
        int status = 0;
        const pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid > 0) {
            for (int i = 0; i < child_count; ++i)
                if (child_pids[i] == pid) child_pids[i] = -1;
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) all_well = false;
            --left;
        }
        block_forwarded(SIG_UNBLOCK);
        if (pid < 0 && errno != EINTR) break;
        if (pid == 0) {
            const timespec step{0, wait_step_ms * 1'000'000L};
            nanosleep(&step, nullptr);
            show_progress(o, shared, false);
        }
    }
    return all_well;
}

// --- the jobs -------------------------------------------------------------------

void campaign_job(const options& o, int job, shared_area& shared) {
    job_result& r = shared.jobs[job];
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t first = o.seed + (o.shard - 1) * shard_seeds + static_cast<std::uint64_t>(job);
    for (std::uint64_t k = 0;; ++k) {
        if (o.people != 0 && k * static_cast<std::uint64_t>(o.jobs) + static_cast<std::uint64_t>(job) >= o.people) return;
        // The first person is always played: a campaign plays someone.
        if ((k & 63) == 0 && k != 0) {
            if (shared.stop.load() != 0 || (o.seconds > 0 && seconds_since(start) >= o.seconds)) return;
            show_progress(o, shared, false);
        }
        const std::uint64_t seed = first + k * static_cast<std::uint64_t>(o.jobs);
        unsigned habits = 0;
        const trial t = person_of_seed(seed, &habits);
        if (check_trial(t, &r.reached).failed()) {
            shared.stop.store(1);
            report_failure(r, o, t, "explore-seed-" + std::to_string(seed) + ".scenario",
                           "safe-explore --seed " + std::to_string(seed) + " (habits: " + habit_names(habits) + ")");
            return;
        }
    }
}

void exhaustive_job(const options& o, int job, shared_area& shared) {
    job_result& r = shared.jobs[job];
    for (int i = job; i < exhaustive_runs(); i += o.jobs) {
        if (shared.stop.load() != 0) return;
        show_progress(o, shared, false);
        std::int64_t opens_at = -1;
        const trial t = exhaustive_trial(i, &opens_at);
        std::string what = check_trial(t, &r.reached).what;
        if (what.empty()) what = exhaustive_check(t, opens_at);
        if (!what.empty()) {
            shared.stop.store(1);
            report_failure(r, o, t, "explore-exhaustive-" + std::to_string(i) + ".scenario",
                           "safe-explore --exhaustive, run " + std::to_string(i));
            return;
        }
    }
}

// Where a probe's tap is: the one hold it has that the run it probes has not.
std::int64_t probe_tap(const trial& probe, const trial& run) {
    for (std::size_t k = 0; k < probe.holds.size(); ++k)
        if (k >= run.holds.size() || probe.holds[k].from_ms != run.holds[k].from_ms) return probe.holds[k].from_ms;
    return -1;
}

void boundaries_job(const options& o, int job, shared_area& shared) {
    job_result& r = shared.jobs[job];
    std::string missed;
    std::vector<trial> probes;
    for (int i = job; i < boundary_transitions(); i += o.jobs) {
        for (const boundary_pair& p : boundary_pairs(i)) {
            if (shared.stop.load() != 0) return;
            show_progress(o, shared, false);
            r.pairs += 1;
            trial t;
            std::int64_t at = 0;
            if (!boundary_run(p, t, &at)) {
                missed += "  " + boundary_pair_name(p) + "\n";
                copy_text(r.missed, missed);
                continue;
            }
            // Once from tick 0, once with the tick count wrapping at the instant.
            for (const std::uint32_t first_tick : {0u, static_cast<std::uint32_t>(0x100000000LL - at)}) {
                t.first_tick = first_tick;
                if (check_trial(t, &r.reached).failed()) {
                    shared.stop.store(1);
                    report_failure(r, o, t, "explore-boundary-" + std::to_string(i) + ".scenario",
                                   "safe-explore --boundaries: " + boundary_pair_name(p) +
                                       (first_tick != 0 ? " (the tick count wrapping there)" : ""));
                    return;
                }
            }
            r.covered += 1;
            // Then what the edge left behind, through the safe's answer to a later tap.
            t.first_tick = 0;
            boundary_probes(t, at, probes);
            for (const trial& probe : probes) {
                r.probes += 1;
                if (check_trial(probe, &r.reached).failed()) {
                    shared.stop.store(1);
                    report_failure(r, o, probe, "explore-boundary-" + std::to_string(i) + ".scenario",
                                   "safe-explore --boundaries: " + boundary_pair_name(p) + ", then a tap at " +
                                       seconds_text(probe_tap(probe, t)) + " s");
                    return;
                }
            }
        }
    }
}

// Runs the jobs in processes of their own (the device and its platform are
// one per process) and gathers what they reached.
int run_jobs(const options& o) {
    void* area = mmap(nullptr, sizeof(shared_area), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) {
        std::perror("safe-explore: mmap");
        return 1;
    }
    shared_area& shared = *new (area) shared_area{};
    const auto start = std::chrono::steady_clock::now();
    progress.start = start;
    const pid_t parent = getpid();
    for (int job = 0; job < o.jobs; ++job) {
        std::fflush(nullptr);
        const pid_t pid = o.jobs == 1 ? 0 : fork();
        if (pid < 0) {
            std::perror("safe-explore: fork");
            shared.stop.store(1);
            break;
        }
        if (pid == 0) {
            if (o.jobs != 1) {
                follow_parent(parent);
                progress.on = false;  // the parent shows it
            }
            if (o.exhaustive) {
                exhaustive_job(o, job, shared);
            } else if (o.boundaries) {
                boundaries_job(o, job, shared);
            } else {
                campaign_job(o, job, shared);
            }
            if (o.jobs == 1) break;
            std::_Exit(0);
        }
        child_pids[child_count] = pid;
        child_count = child_count + 1;
    }
    forward_signals();
    const bool lost = !wait_children(o, shared);
    clear_progress();
    coverage all;
    const job_result* failure = nullptr;
    for (int job = 0; job < o.jobs; ++job) {
        add_coverage(all, shared.jobs[job].reached);
        if (shared.jobs[job].failed != 0 && failure == nullptr) failure = &shared.jobs[job];
    }
    const double took = seconds_since(start);
    std::printf("%s", coverage_report(all).c_str());
    std::printf("%llu people in %.1f s: %.0f people a second\n", static_cast<unsigned long long>(all.people), took,
                took > 0 ? static_cast<double>(all.people) / took : 0.0);
    bool missed = false;
    if (o.boundaries) {
        std::uint64_t pairs = 0;
        std::uint64_t covered = 0;
        for (int job = 0; job < o.jobs; ++job) {
            pairs += shared.jobs[job].pairs;
            covered += shared.jobs[job].covered;
            if (shared.jobs[job].missed[0] != '\0') {
                if (!missed) std::printf("No way through the rules reached:\n");
                missed = true;
                std::printf("%s", shared.jobs[job].missed);
            }
        }
        for (const std::string& name : boundary_unlisted()) {
            if (!missed) std::printf("No way through the rules reached:\n");
            missed = true;
            std::printf("  a phase missing from the list: %s\n", name.c_str());
        }
        std::uint64_t probes = 0;
        for (int job = 0; job < o.jobs; ++job) probes += shared.jobs[job].probes;
        std::printf("%llu of %llu (transition, instant) pairs covered, over %d transitions; "
                    "%llu runs probed them with a later tap\n",
                    static_cast<unsigned long long>(covered), static_cast<unsigned long long>(pairs),
                    boundary_transitions(), static_cast<unsigned long long>(probes));
    }
    if (failure != nullptr) {
        std::printf("FAILED %s\n", failure->what);
        if (failure->note[0] != '\0') std::printf("%s\n", failure->note);
        std::printf("%s\n", failure->scenario);
        return exit_failed;
    }
    if (lost) {
        std::printf("a job ended abnormally\n");
        return 1;
    }
    return missed ? exit_missed : exit_held;
}

}  // namespace

int main(int argc, char** argv) {
    options o;
    if (const int status = read_options(argc, argv, o); status != 0) return status;
    // Checked before anything is played: a failure found after an hour must have somewhere to go.
    if (const std::string why = prepare_out_folder(o.out); !why.empty()) return usage_error(why);
    progress.on = isatty(STDERR_FILENO) != 0;
    if (o.scenario_of) {
        unsigned habits = 0;
        const trial t = person_of_seed(o.scenario_seed, &habits);
        const std::string name = "explore_seed_" + std::to_string(o.scenario_seed) + ".scenario";
        const std::string heading = "A simulated person: safe-explore --scenario-of " + std::to_string(o.scenario_seed) +
                                    " writes this file again.\nHabits: " + habit_names(habits);
        const written w = write_whole_file(o.out, name, scenario_text(t, heading));
        if (!w.note.empty()) std::fprintf(stderr, "safe-explore: %s\n", w.note.c_str());
        if (w.path.empty()) return 1;
        std::printf("%s\n", w.path.c_str());
        return exit_held;
    }
    if (o.boundaries) boundary_prepare();
    return run_jobs(o);
}
