// What went wrong below the seam, for the program to word.
//
// A backend that cannot start, or cannot open the dump, says which step
// failed and, in the system's own words, why; it prints nothing and does not
// end the process. The program names itself, words the message and chooses
// the exit status (program/messages.cpp). No OS header.
#pragma once

#include <cstddef>

enum class platform_fault {
    none,
    no_terminal,         // the controlling terminal cannot be opened
    no_console,          // the process has no console to read keys from
    no_timer,            // the waits' timer cannot be created
    dump_not_writable,   // the dump's file cannot be opened for writing
    dump_not_private,    // the dump's file cannot be made readable by its owner only
    dump_not_recording,  // the dump's writer cannot be started
    // At the end of a run:
    dump_cut_short,  // a write to the dump failed: it stops there
    dump_stalled,    // the dump's file took nothing more in time: it stops there
    dump_has_gaps,   // the dump's file fell behind and changes were lost
};

struct platform_report {
    platform_fault fault = platform_fault::none;
    // How the system accounts for it, with its own separator as each system
    // words it (": No such device or address", " (error 5)"), or empty.
    char system_words[128] = "";
};

// The program's words for a report: its whole message, with the line feed,
// into out (cut to capacity), and the message's length. A backend that must
// speak at a way out, in a signal handler or the console's handler, is given
// this when the dump is opened: it writes the words, the program chose them.
// Safe in a signal handler: no heap, no stdio, no lock.
using report_words = std::size_t (*)(const platform_report& report, const char* path, char* out,
                                     std::size_t capacity);
