// What the program says about itself before, or instead of, running the safe:
// its help, its version and why it refuses a command line. None of it touches
// the terminal.
#pragma once

#include "program/command_line.h"
#include "program/messages.h"

// Prints the help on standard output. Returns the exit status: 0, or 1 when
// it could not be written.
int show_help();

// Prints "safe" and the version on standard output. Returns the exit status:
// 0, or 1 when it could not be written.
int show_version();

// Names what is wrong with the command line on standard error, in one line,
// and points to the help. Returns the exit status: exit_usage.
int refuse_command_line(const command_line& refused);
