// The platforms behind the seam, and the choice of one.
//
// A program runs on one platform, chosen once at start-up before any seam
// function is called: the one its build was made for (a terminal, a console,
// a page or the board), or the virtual platform that plays a scenario. Each platform fills one table with its own functions;
// platform/platform.cpp answers every seam call through the table chosen.
// No heap, and nothing here includes an OS header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/kept.h"
#include "platform/report.h"
#include "platform/text/text_encoding.h"

// The seam's clock, pauses and button, one entry per function of
// platform/platform.h. Every backend that waits for real takes them whole
// from the shared waits (platform/button/waits.h), over a driver of its own;
// the virtual platform answers them in virtual time.
struct platform_waits {
    std::uint32_t (*tick_ms)();
    void (*sleep_seconds)(int s);
    void (*sleep_until_tick)(std::uint32_t tick);
    int (*button_query)();
    void (*wait_for_button_until)(std::uint32_t tick);
    void (*wait_for_button)();
};

// One entry per seam function of platform/platform.h, with its contract.
// Tables are filled by name ({.start = ..., ...}), so that two entries of
// one type cannot be swapped unseen.
struct platform_backend {
    void (*choose_text_encoding)();
    platform_report (*start)();
    platform_waits waits;
    void (*write)(const char* bytes, std::size_t length);
    text_form (*output_text_form)();
    // nullptr where the user can name no language: the panel's own.
    const char* (*languages)();
    void (*panel_drawn)(int lamp_lit, int lock_closed);
    // What the safe keeps through a power cut, and its keeping; nullptr on
    // a backend that keeps nothing, whose every start is a fresh one.
    platform_kept (*kept_state)();
    void (*keep)(platform_kept state);
    // Opens path for the dump of this run (--vcd), before start, writes the
    // dump's definitions and starts writing the run into it; a file that does not
    // take them is refused. A regular file, or none, is a new one made
    // private, which takes the old one's place only at keep_files. A dump
    // that is not whole at the end of the run is told on standard error in
    // the words words gives. Not a seam call of the device's: only the
    // program asks for a dump.
    platform_report (*open_dump)(const char* path, const char* version, report_words words);
    // Opens path for the scenario of this run's presses (--save-scenario)
    // in the same way, writes its head and starts saving into it, with the
    // dump or without one.
    platform_report (*open_scenario)(const char* path, const char* version, report_words words);
    // Opens path, as open_dump does, for a file the program writes itself
    // from start to end through the stream returned (--play's dump), or
    // returns nullptr with the report. The program closes the stream, then
    // calls keep_files or drop_files.
    std::FILE* (*open_file)(const char* path, platform_report& report);
    // Puts each new file opened so far in the place of what its path named:
    // called once the run has really begun (the terminal taken, the safe
    // started up), or once --play's dump is written whole, so that a run
    // that never starts leaves an old file as it was. A FIFO or a device,
    // written as it is, has no place to take. On a fault, path names the
    // file that could not be put in place.
    platform_report (*keep_files)(const char*& path);
    // Removes each new file not yet kept, leaving what its path named as it
    // was. The end of a recording does this itself, on every way out. A
    // platform that writes no file (the page, the board, the virtual
    // platform) sets these three to nullptr: no file opens, and none is kept.
    void (*drop_files)();
    // Which standard stream already writes to the very file path names,
    // however it is named (/dev/stdout, a link, the file a shell redirected
    // either into, with > or >>): 1 for standard output, 2 for standard
    // error, 0 for neither. Compared as the system identifies a file, so that
    // a dump never replaces or mixes into what the program writes. Not a
    // seam call of the device's; a platform whose output is no file (the
    // page, the virtual platform) sets it to nullptr, and answers 0.
    int (*output_named)(const char* path);
    // From now on a write to a pipe whose reader has left fails, to be said
    // as any failed write is, rather than ending the process by a signal:
    // --play writes only files and standard output, and tells each failure
    // with its exit status. nullptr where no signal would end it.
    void (*say_broken_pipes)();
    // Writes the program's own words (its help, its messages), encoded as
    // the program chose, to standard output (stream 1) or standard error
    // (2). A console that draws UTF-16 whatever its code page (Windows')
    // takes them as UTF-16, so that words beyond ASCII show as they are;
    // nullptr writes the bytes to the stream as they are.
    void (*write_words)(int stream, const char* bytes, std::size_t length);
};

// Makes every later seam call go to backend, which must outlive the program.
void platform_use(const platform_backend& backend);

// Opens the dump of this run on the platform in use; see open_dump above.
platform_report platform_open_dump(const char* path, const char* version, report_words words);
platform_report platform_open_scenario(const char* path, const char* version, report_words words);

// The program's own file, and the putting in place of every new file; see
// open_file, keep_files and drop_files above.
std::FILE* platform_open_file(const char* path, platform_report& report);
platform_report platform_keep_files(const char*& path);
void platform_drop_files();

// Which standard stream writes to the file path names; see output_named above.
int platform_output_named(const char* path);

// See say_broken_pipes above.
void platform_say_broken_pipes();

// See write_words above.
void platform_write_words(int stream, const char* bytes, std::size_t length);

// The platform the build was made for: each backend's folder defines it
// (posix/, windows/, web/, microbit/), and the program links one of them.
const platform_backend& system_platform();
