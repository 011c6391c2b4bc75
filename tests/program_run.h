// Runs the real program to its end, without a terminal, and keeps what it
// wrote: for the modes that need none, such as --play.
#pragma once

#include <string>
#include <vector>

struct program_run {
    int exit_status = -1;  // -1 when it did not exit by itself
    double cpu_s = 0;      // processor time, user and system: unlike the
                           // time on the clock, the same on a busy machine
    std::string out;
    std::string err;
};

// The locale a run is in, as NAME=value, in place of the tester's own
// locale variables: English, which the cases' words are in, unless a case
// names another.
inline const std::vector<std::string> english_environment = {"LC_ALL=en_US.UTF-8"};

// Runs program with arguments, standard input read from stdin_path (or
// /dev/null), in a shell-free child, in this environment but its locale.
program_run run_program(const char* program, const std::vector<std::string>& arguments,
                        const char* stdin_path = "/dev/null",
                        const std::vector<std::string>& locale = english_environment);

// A file's whole content, or "" when it cannot be read.
std::string file_text(const std::string& path);

// A fresh, empty folder for a test's files.
std::string make_scratch_folder();
