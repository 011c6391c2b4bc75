// The command line: the options every build of the program takes, and what a
// command line asks for.
//
// Each backend reads argv its own way (the POSIX one with getopt_long) into
// the same answer, so the program takes the same command line everywhere.
// The table below is the one list of options: the parsers and the help text
// are made from it. An option that takes a value names its field in
// command_line.
//
// Nothing here includes an OS header, so the device folders can include it.
#pragma once

// What the program is asked to do. A refused command line wins over every
// option, and help wins over the version, which wins over playing.
enum class program_task { run_safe, play_scenario, show_version, show_help, refuse };

// Why a command line is refused.
enum class command_line_fault {
    none,
    unknown_option,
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
    command_line_fault fault = command_line_fault::none;
    // What the fault is about: the word of argv as typed for an unknown long
    // option or an argument ("--bogus", "extra"); the option's long name for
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
    const char* summary;  // for the help text
    // Where the option's value goes, or nullptr for an option without one,
    // and what the help calls it.
    const char* command_line::*value = nullptr;
    const char* value_name = nullptr;
};

inline constexpr program_option program_options[] = {
    {"help", 'h', program_task::show_help, "show this help and exit"},
    {"version", 0, program_task::show_version, "show the program's name and version and exit"},
    {"play", 0, program_task::play_scenario,
     "play the scenario in FILE (- for standard input)",
     &command_line::play_file, "FILE"},
    {"vcd", 0, program_task::run_safe,
     "write a waveform of the run into FILE",
     &command_line::vcd_file, "FILE"},
};

// Reads the command line, argv[1] to argv[argc - 1], and reports what it asks
// for; the first fault found refuses it. A long option may be shortened to
// any prefix that names one option only, "--" ends the options, and a single
// "-" counts as an argument. A value follows its option as the next word or
// after "="; given twice, the last one counts. Prints nothing and touches no terminal, so
// it can answer before the terminal is opened.
command_line platform_read_command_line(int argc, char* argv[]);
