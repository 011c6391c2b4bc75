// The platforms behind the seam, and the choice of one.
//
// A program runs on one platform, chosen once at start-up before any seam
// function is called: the terminal it was started in, or the virtual platform
// that plays a scenario. Each platform fills one table with its own functions;
// platform/platform.cpp answers every seam call through the table chosen.
// No heap, and nothing here includes an OS header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/report.h"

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
    int (*encode_text)(const char* utf8, char* out, std::size_t capacity);
    int (*text_columns)(const char* utf8);
    void (*panel_drawn)(int lamp_lit, int lock_closed);
    // Opens path for the dump of this run (--vcd), before start, writes the
    // dump's definitions and starts recording into it; a file that does not
    // take them is refused. A dump that is not whole at the end of the run
    // is told on standard error in the words words gives. Not a seam call of
    // the device's: only the program asks for a dump.
    platform_report (*open_dump)(const char* path, const char* version, report_words words);
    // Opens path for the scenario of this run's presses (--save-scenario)
    // in the same way, writes its head and starts saving into it, with the
    // dump or without one.
    platform_report (*open_scenario)(const char* path, const char* version, report_words words);
    // Which standard stream already writes to the very file path names,
    // however it is named (/dev/stdout, a link, the file a shell redirected
    // either into, with > or >>): 1 for standard output, 2 for standard
    // error, 0 for neither. Compared as the system identifies a file, so that
    // a dump never replaces or mixes into what the program writes. Not a
    // seam call of the device's; a platform whose output is no file (the
    // page, the virtual platform) sets it to nullptr, and answers 0.
    int (*output_named)(const char* path);
};

// Makes every later seam call go to backend, which must outlive the program.
void platform_use(const platform_backend& backend);

// Opens the dump of this run on the platform in use; see open_dump above.
platform_report platform_open_dump(const char* path, const char* version, report_words words);
platform_report platform_open_scenario(const char* path, const char* version, report_words words);

// Which standard stream writes to the file path names; see output_named above.
int platform_output_named(const char* path);

// The platform of the terminal or console the program was started in. Each
// operating system's backend defines it; the program links one of them.
const platform_backend& system_platform();
