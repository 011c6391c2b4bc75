/*
 * Points the help's system paragraphs and exit lines at each language's Windows words.
 */
#include "program/help_text.h"

const char* const program_texts::*platform_help_system = &program_texts::help_system_windows;
const char* const program_texts::*platform_help_exit = &program_texts::help_exit_windows;
