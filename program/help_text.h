// What the help says that depends on the system the program runs on: how it
// reads the button and ends, which terminals or consoles give exact holds,
// and what ends it with status 1. The rest of the help is the same
// everywhere (program/usage.cpp). Each system has its own file of them
// (program/help_text_posix.cpp, program/help_text_windows.cpp).
#pragma once

#include "program/program_texts.h"

// Paragraphs between the counting rules and the options, each ending in a
// blank line, in each language's words.
extern const char* const program_texts::*platform_help_system;

// The exit status lines from "  1" to the end.
extern const char* const program_texts::*platform_help_exit;
