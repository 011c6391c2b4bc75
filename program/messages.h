// Everything the program says on standard error, in one voice: its name, the
// words for what went wrong below the seam, and the exit statuses the help
// lists. Backends only report (platform/report.h); the program speaks.
#pragma once

#include "platform/report.h"
#include "platform/platform.h"

// How the program names itself in what it says.
inline constexpr char program_name[] = "safe";

// The exit statuses, as the help lists them.
inline constexpr int exit_ok = 0;
// No terminal, an encoding that cannot show the texts, or a file or stream
// that could not be read or written.
inline constexpr int exit_failure = 1;
// A command line or a scenario the program cannot follow, as GNU and POSIX
// tools end.
inline constexpr int exit_usage = 2;
// A scenario that played to its end, and an expectation it states was not
// met: a test that failed, not a scenario the program could not follow.
inline constexpr int exit_unmet = 3;

// What the program says is UTF-8, and goes out in the terminal's encoding,
// as the panel's texts do: chosen once, before anything is said.
void choose_message_encoding(output_encoding chosen);

// Writes UTF-8 text on standard output, or on standard error.
void say(const char* utf8);
void say_to_error(const char* utf8);

// Prints "safe: " and the message, formatted as printf formats (the format
// is a language's words, program_text()), and a line feed, on standard
// error.
void say_error(const char* format, ...);

// Words a report from below the seam; path is the file it concerns, if any.
void say_platform_fault(const platform_report& report, const char* path);

// Words a report as say_platform_fault() would, into out: the words a
// backend writes at a way out (report_words, platform/report.h). Safe in a
// signal handler.
std::size_t word_platform_fault(const platform_report& report, const char* path, char* out,
                                std::size_t capacity);
