#include "program/play.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/backend.h"
#include "program/dump_replay.h"
#include "program/messages.h"
#include "program/program_texts.h"
#include "program/scenario_run.h"
#include "program/scenario_script.h"
#include "waveform/dump_reader.h"

namespace {

constexpr char standard_input_name[] = "-";
// Where standard input can be named as a file, to tell whether it is the
// dump's; elsewhere the check cannot be made and is skipped.
constexpr char standard_input_file[] = "/dev/stdin";
constexpr std::size_t read_chunk = 4096;
static_assert(dump_max_bytes == scenario_max_bytes, "one read serves both");

// The dump's file, and whether it took the definitions: a file that refuses
// them (a full disk, /dev/full) is said instead of the timeline, as the live
// program says it before the terminal is taken. One that fails later (a
// FIFO's reader gone) is said after the whole timeline.
struct dump_file {
    std::FILE* file = nullptr;
    bool tried = false;
    bool refused = false;  // the definitions did not go in
    int failed = 0;        // the errno of the first write that failed
};

dump_file dump_out;

// A file the program could not use, named in the language's words, then the
// system's.
void say_file_error(const char* format, const char* path, const char* why) {
    char what[4096];
    std::snprintf(what, sizeof what, format, path);
    say_error("%s: %s", what, why);
}

// Reads up to one byte past the most a scenario may hold, so that the reader
// can refuse it and /dev/zero does not fill the memory.
bool read_all(std::FILE* in, std::string& text) {
    char chunk[read_chunk];
    for (std::size_t n; text.size() <= scenario_max_bytes && (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
        text.append(chunk, n);
    return std::ferror(in) == 0;
}

// The scenario's text; false, having said why, when it cannot be read.
bool read_file(const char* path, std::string& text) {
    if (std::strcmp(path, standard_input_name) == 0) {
        if (read_all(stdin, text)) return true;
        say_error("%s: %s", program_text().cannot_read_input, std::strerror(errno));
        return false;
    }
    std::FILE* in = std::fopen(path, "rb");
    const bool read = in != nullptr && read_all(in, text);
    if (!read) say_file_error(program_text().cannot_read, path, std::strerror(errno));
    if (in != nullptr) std::fclose(in);
    return read;
}

// Standard input redirected from the dump's file is that file too.
bool same_file(const char* scenario, const char* dump) {
    return names_one_file(std::strcmp(scenario, standard_input_name) == 0 ? standard_input_file : scenario, dump);
}

// Notes the first write to the dump that failed: a dump with a hole in it
// would lie, so nothing more goes in.
void note_dump_failure() {
    if (dump_out.failed == 0) dump_out.failed = errno != 0 ? errno : EIO;
}

void write_vcd(const char* bytes, std::size_t length) {
    if (dump_out.failed != 0) return;
    errno = 0;
    if (std::fwrite(bytes, 1, length, dump_out.file) != length) note_dump_failure();
}

// The definitions come before the start's line.
void try_dump() {
    dump_out.tried = true;
    errno = 0;
    if (std::fflush(dump_out.file) != 0 || std::ferror(dump_out.file) != 0) note_dump_failure();
    dump_out.refused = dump_out.failed != 0;
}

// Closes the dump; once it is whole it takes the place of what its path
// named, and not before, so that a dump that failed leaves an old file as it
// was.
bool close_dump(const char* vcd_path) {
    errno = 0;
    if (std::fflush(dump_out.file) != 0 || std::ferror(dump_out.file) != 0) note_dump_failure();
    errno = 0;
    if (std::fclose(dump_out.file) != 0) note_dump_failure();
    dump_out.file = nullptr;
    if (dump_out.failed != 0) {
        say_file_error(program_text().cannot_write, vcd_path, std::strerror(dump_out.failed));
        platform_drop_files();
        return false;
    }
    const char* not_kept = vcd_path;
    const platform_report kept = platform_keep_files(not_kept);
    if (kept.fault == platform_fault::none) return true;
    say_platform_fault(kept, not_kept);
    platform_drop_files();
    return false;
}

// "  1.200  dark  open": the lamp's word padded so that the locks line up.
void print_panel(scenario_ms at, bool lamp_lit, bool lock_closed) {
    if (dump_out.file != nullptr && !dump_out.tried) try_dump();
    if (dump_out.refused) return;
    std::printf("%3" PRId64 ".%03" PRId64 "  %-4s  %s\n", at / 1000, at % 1000, lamp_lit ? "lit" : "dark",
                lock_closed ? "closed" : "open");
}

// "FILE:LINE: what", or "FILE: what" for the whole file.
void say_fault(const char* name, std::int64_t line, const std::string& what) {
    if (line == 0) {
        std::fprintf(stderr, "%s: %s\n", name, what.c_str());
    } else {
        std::fprintf(stderr, "%s:%" PRId64 ": %s\n", name, line, what.c_str());
    }
}

// Milliseconds as typed after --tolerance: digits only, no more than a
// scenario may last; without it, -1, for the dump's own default.
bool read_tolerance(const char* typed, scenario_ms& ms) {
    ms = -1;
    if (typed == nullptr) return true;
    if (*typed == '\0') return false;
    ms = 0;
    for (const char* c = typed; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
        ms = ms * 10 + (*c - '0');
        if (ms > scenario_latest_ms) return false;
    }
    return true;
}

// The scenario's own expectations, each unmet one said with its line.
int check_expectations(const char* name, const scenario_script& script, const panel_history& shown) {
    int status = exit_ok;
    for (const scenario_expectation& expected : script.expectations) {
        const std::string unmet = unmet_expectation(expected, shown);
        if (unmet.empty()) continue;
        std::fprintf(stderr, "%s:%" PRId64 ": %s\n", name, expected.line, unmet.c_str());
        status = exit_unmet;
    }
    return status;
}

// Plays what run plays (given the timeline's sink and the dump's), dumped
// into vcd_path if given, and returns the exit status that check gives the
// panel it showed, or a failure to write.
template <typename runner, typename check_shown>
int play(const char* vcd_path, runner run, check_shown check) {
    // A reader of the dump or of the timeline that leaves early is a write
    // that failed, said with status 1, not the end of the process.
    platform_say_broken_pipes();
    if (vcd_path != nullptr) {
        platform_report opened;
        dump_out = {.file = platform_open_file(vcd_path, opened)};
        if (dump_out.file == nullptr) {
            say_platform_fault(opened, vcd_path);
            return exit_failure;
        }
    }
    const panel_history shown = run(print_panel, dump_out.file != nullptr ? write_vcd : nullptr);
    // The scenario was played on the virtual platform; the files are the
    // system's.
    platform_use(system_platform());
    if (dump_out.refused) {
        close_dump(vcd_path);
        return exit_failure;
    }
    // Said after the timeline, so that both on one terminal read in order.
    std::fflush(stdout);
    int status = check(shown);
    if (dump_out.file != nullptr && !close_dump(vcd_path)) status = exit_failure;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        say_error("%s", program_text().cannot_write_output);
        status = exit_failure;
    }
    return status;
}

// A dump of a run, played again: its presses, and its lamp and lock held
// against the replay's.
int replay_dump(const char* name, std::string& text, const char* vcd_path, scenario_ms tolerance) {
    dump_record dump;
    dump_fault fault;
    if (!read_dump(text, dump, fault)) {
        say_fault(name, fault.line, fault.what);
        return exit_usage;
    }
    text = {};
    scenario_script played;
    const auto run = [&](panel_sink panel, vcd_sink vcd) {
        return replay_run(dump, played, panel, vcd, "safe " SAFE_VERSION);
    };
    return play(vcd_path, run, [&](const panel_history& shown) {
        const std::string departure =
            first_departure(dump, shown, tolerance < 0 ? replay_default_tolerance_ms(dump) : tolerance);
        if (departure.empty()) return exit_ok;
        std::fprintf(stderr, "%s: %s\n", name, departure.c_str());
        return exit_unmet;
    });
}

}  // namespace

// The same file under two names ("run" and "./run", a symbolic or a hard
// link): one once both are made whole, which also holds before the file
// exists, or one by what the system says of two files that do.
bool names_one_file(const char* first, const char* second) {
    // Made absolute first: a relative name none of whose folders exists yet
    // ("run" in the working folder) would otherwise stay as it was typed.
    const auto whole = [](const char* path, std::error_code& error) {
        const std::filesystem::path absolute = std::filesystem::absolute(path, error);
        return error ? absolute : std::filesystem::weakly_canonical(absolute, error);
    };
    std::error_code error;
    const std::filesystem::path whole_first = whole(first, error);
    if (!error) {
        const std::filesystem::path whole_second = whole(second, error);
        if (!error && whole_first == whole_second) return true;
    }
    error.clear();
    return std::filesystem::equivalent(first, second, error) && !error;
}

int play_scenario(const char* path, const char* vcd_path, const char* tolerance) {
    const char* name = std::strcmp(path, standard_input_name) == 0 ? "(standard input)" : path;
    scenario_ms tolerance_ms = 0;
    if (!read_tolerance(tolerance, tolerance_ms)) {
        const std::string latest = std::to_string(scenario_latest_ms);
        say_error(program_text().tolerance_range, latest.c_str(), tolerance);
        return exit_usage;
    }
    if (vcd_path != nullptr && same_file(path, vcd_path)) {
        say_error(program_text().dump_is_scenario, vcd_path, name);
        return exit_usage;
    }
    std::string text;
    if (!read_file(path, text)) return exit_failure;
    if (looks_like_dump(text)) return replay_dump(name, text, vcd_path, tolerance_ms);
    if (tolerance != nullptr) {
        say_error(program_text().tolerance_for_scenario, name);
        return exit_usage;
    }
    // A byte-order mark from an editor is no part of the first line.
    text.erase(0, byte_order_mark_length(text));
    scenario_script script;
    scenario_fault fault;
    if (!read_scenario(text, script, fault)) {
        say_fault(name, fault.line, fault.what);
        return exit_usage;
    }
    text = {};
    const auto run = [&](panel_sink panel, vcd_sink vcd) {
        return run_scenario(script, panel, vcd, "safe " SAFE_VERSION);
    };
    return play(vcd_path, run,
                [&](const panel_history& shown) { return check_expectations(name, script, shown); });
}
