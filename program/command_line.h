// The command line: the options every build of the program takes, and what a
// command line asks for.
//
// Every system's build reads argv with the same parser, plain C++ of its own
// rather than a C library's getopt_long, so the program takes the same command
// line everywhere, MSVC's included. The table below is the one list of
// options: the parser and the help text are made from it. An option that
// takes a value names its field in command_line.
//
// Nothing here includes an OS header, so the device folders can include it.
#pragma once

#include <span>

#include "program/program_texts_table.h"

// What the program is asked to do. A refused command line wins over every
// option, and help wins over the version, which wins over playing.
enum class program_task { run_safe, play_scenario, show_version, show_help, refuse };

// Why a command line is refused.
enum class command_line_fault {
    none,
    unknown_option,
    ambiguous_option,  // a prefix of several long names
    option_takes_no_value,
    option_needs_value,
    unexpected_argument,
};

struct command_line {
    program_task task = program_task::run_safe;
    // The scenario to play ("-": standard input), and where to write the
    // dump of the run, or nullptr.
    const char* play_file = nullptr;
    const char* vcd_file = nullptr;
    // Where to save a live run's presses as a scenario, or nullptr; how far
    // a replayed dump's edges may move, as typed, or nullptr.
    const char* scenario_file = nullptr;
    const char* tolerance = nullptr;
    // The language as typed ("ja", "EN", "en_US.UTF-8"), or nullptr for
    // the one the system names.
    const char* language = nullptr;
    command_line_fault fault = command_line_fault::none;
    // What the fault is about: the word of argv as typed for an unknown or
    // ambiguous long option or an argument ("--bogus", "--v=1", "extra");
    // the option's long name for
    // a value given to an option that takes none ("help" for "--he=1") or
    // none given to one that needs it ("play"); the letter alone for an
    // unknown short option ('x' for "-hx").
    const char* offending_word = nullptr;
    char offending_letter = 0;
};

struct program_option {
    const char* name;     // the long form, without its "--"
    char letter;          // the short form, or 0 for none
    program_task task;    // what it asks for; run_safe asks for nothing more
    // For the help text, in each language's words.
    const char* program_texts::*summary;
    // Where the option's value goes, or nullptr for an option without one,
    // and what the help calls it.
    const char* command_line::*value = nullptr;
    const char* value_name = nullptr;
};

inline constexpr program_option program_options[] = {
    {"help", 'h', program_task::show_help, &program_texts::option_help},
    {"version", 0, program_task::show_version, &program_texts::option_version},
    {"play", 0, program_task::play_scenario, &program_texts::option_play, &command_line::play_file, "FILE"},
    {"vcd", 0, program_task::run_safe, &program_texts::option_vcd, &command_line::vcd_file, "FILE"},
    {"save-scenario", 0, program_task::run_safe, &program_texts::option_save_scenario, &command_line::scenario_file, "FILE"},
    {"tolerance", 0, program_task::run_safe, &program_texts::option_tolerance, &command_line::tolerance, "MS"},
    {"lang", 0, program_task::run_safe, &program_texts::option_lang, &command_line::language, "LANG"},
};

// Reads the command line, argv[1] to argv[argc - 1], and reports what it asks
// for, in the GNU manner. Options and arguments come in any order; short
// options bundle ("-hx"); a long option may be shortened to any prefix that
// names one option only (one that begins several is ambiguous), and its full
// name wins over the longer names it begins. "--" ends the options, and a
// single "-" counts as an argument. A value follows its option as the next
// word, whatever that word looks like, or after "=" (after a letter, as the
// rest of the word); given twice, the last one counts. The first faulty
// option refuses the command line; an argument refuses it only when every
// option is sound. Leaves argv as it is, prints nothing and touches no
// terminal, so it can answer before the terminal is opened.
command_line read_command_line(int argc, char* argv[]);

// The same with another table of options, for the parser's tests.
command_line read_command_line(std::span<const program_option> options, int argc, char* argv[]);
