// Why a command line is refused, in the words the program says it with.
// Pure code, apart from the help, so that the fuzzer can read every refusal.
#pragma once

#include <string>

#include "program/command_line.h"

// One line without the program's name: "unknown option '--bogus'", or for
// an ambiguous prefix, as GNU tools say it, "option '--v' is ambiguous;
// possibilities: '--version' '--vcd'". Every word quoted comes from argv.
std::string refusal_text(const command_line& refused);
