#include "program/play.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "program/messages.h"
#include "program/scenario_run.h"
#include "program/scenario_script.h"

namespace {

constexpr char standard_input_name[] = "-";
// Where standard input can be named as a file, to tell whether it is the
// dump's; elsewhere the check cannot be made and is skipped.
constexpr char standard_input_file[] = "/dev/stdin";
constexpr std::size_t read_chunk = 4096;

// The dump's file, and whether it took the definitions: a file that refuses
// them (a full disk, /dev/full) is said instead of the timeline, as the live
// program says it before the terminal is taken.
struct dump_file {
    std::FILE* file = nullptr;
    bool tried = false;
    int refused = 0;  // the errno of the definitions' write, once tried
};

dump_file dump;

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
        say_error("cannot read standard input: %s", std::strerror(errno));
        return false;
    }
    std::FILE* in = std::fopen(path, "rb");
    const bool read = in != nullptr && read_all(in, text);
    if (!read) say_error("cannot read %s: %s", path, std::strerror(errno));
    if (in != nullptr) std::fclose(in);
    return read;
}

// The same file under two names (a link, "./s", standard input redirected
// from it) is the same file: compared by what the system says it is.
bool same_file(const char* scenario, const char* dump) {
    const char* path = std::strcmp(scenario, standard_input_name) == 0 ? standard_input_file : scenario;
    std::error_code error;
    return std::filesystem::equivalent(path, dump, error) && !error;
}

void write_vcd(const char* bytes, std::size_t length) {
    if (dump.refused == 0) std::fwrite(bytes, 1, length, dump.file);
}

// The definitions come before the start's line.
void try_dump() {
    dump.tried = true;
    if (std::fflush(dump.file) != 0 || std::ferror(dump.file) != 0) dump.refused = errno != 0 ? errno : EIO;
}

// "  1.200  dark  open": the lamp's word padded so that the locks line up.
void print_panel(scenario_ms at, bool lamp_lit, bool lock_closed) {
    if (dump.file != nullptr && !dump.tried) try_dump();
    if (dump.refused != 0) return;
    std::printf("%3" PRId64 ".%03" PRId64 "  %-4s  %s\n", at / 1000, at % 1000, lamp_lit ? "lit" : "dark",
                lock_closed ? "closed" : "open");
}

}  // namespace

int play_scenario(const char* path, const char* vcd_path) {
    const char* name = std::strcmp(path, standard_input_name) == 0 ? "(standard input)" : path;
    if (vcd_path != nullptr && same_file(path, vcd_path)) {
        say_error("the dump %s is the scenario %s: writing it would destroy the scenario", vcd_path, name);
        return exit_usage;
    }
    std::string text;
    if (!read_file(path, text)) return exit_failure;
    scenario_script script;
    scenario_fault fault;
    if (!read_scenario(text, script, fault)) {
        if (fault.line == 0) {
            std::fprintf(stderr, "%s: %s\n", name, fault.what.c_str());
        } else {
            std::fprintf(stderr, "%s:%" PRId64 ": %s\n", name, fault.line, fault.what.c_str());
        }
        return exit_usage;
    }
    text = {};
    if (vcd_path != nullptr) {
        dump = {.file = std::fopen(vcd_path, "wb")};
        if (dump.file == nullptr) {
            say_error("cannot write %s: %s", vcd_path, std::strerror(errno));
            return exit_failure;
        }
    }
    const panel_history shown =
        run_scenario(script, print_panel, dump.file != nullptr ? write_vcd : nullptr, "safe " SAFE_VERSION);
    if (dump.refused != 0) {
        say_error("cannot write %s: %s", vcd_path, std::strerror(dump.refused));
        std::fclose(dump.file);
        return exit_failure;
    }
    int status = exit_ok;
    // Said after the timeline, so that both on one terminal read in order.
    std::fflush(stdout);
    for (const scenario_expectation& expected : script.expectations) {
        const std::string unmet = unmet_expectation(expected, shown);
        if (unmet.empty()) continue;
        std::fprintf(stderr, "%s:%" PRId64 ": %s\n", name, expected.line, unmet.c_str());
        status = exit_unmet;
    }
    if (dump.file != nullptr && std::fclose(dump.file) != 0) {
        say_error("cannot write %s", vcd_path);
        status = exit_failure;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        say_error("cannot write to standard output");
        status = exit_failure;
    }
    return status;
}
