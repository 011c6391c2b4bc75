/*
 * Builds the texts the program prints instead of running the safe: the help, the version, and the
 * refusal of a bad command line. The help is put together in a fixed order from English
 * paragraphs, the panel's own status lines, the platform's paragraphs and an options table. Help
 * and version go to standard output and end by checking that it was written, so their exit status
 * tells a script of a full disk or a closed pipe. A refusal goes to standard error and always
 * returns exit_usage.
 */
#include "program/usage.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "device/panel.h"
#include "program/help_text.h"
#include "program/refusal.h"
#include "platform/platform.h"

namespace {

// For whoever wants more than the guide the safe prints, in English whatever
// the language of the panel.
constexpr char help_before_panel[] =
    "Usage: safe [OPTION]...\n"
    "Turns this terminal into the front panel of a one-button electronic safe.\n"
    "\n"
    "The space bar is the button. The line under the header shows the lamp and\n"
    "the lock:\n";

// Printed after the two status examples and the blank line show_help writes. When the panel does
// not start, it comes straight after help_before_panel and that blank line.
constexpr char help_after_panel[] =
    "The safe starts open, with no code. Everything is done by counting presses:\n"
    "\n"
    "  Register a code (safe open): press the space bar (a tap, or a hold); the\n"
    "    lamp lights, and stays lit while it is held. When it goes out, the entry\n"
    "    begins. For each of the three digits the lamp blinks once, twice, then\n"
    "    three times, and stays lit for five seconds: press the space bar as many\n"
    "    times as the digit. Digits count units first: 3, 0, 7 presses make 703.\n"
    "    Then the confirmation begins by itself, with one blink: enter the same\n"
    "    code again; if both agree, the safe locks.\n"
    "  Unlock (safe closed): enter the code once the same way. The safe opens, and\n"
    "    locks itself again about 31 seconds later. A wrong code blocks the button\n"
    "    for five minutes, and presses made meanwhile are forgotten.\n"
    "  Clear the code (safe open): register 0, pressing nothing at all.\n"
    "  Ten presses or more in one digit spoil an entry. Ten rapid blinks answer a\n"
    "    refused registration and a wrong code, and come with the relock; a spoilt\n"
    "    unlock entry is ignored without them.\n"
    "\n"
    "The guide and the panel's words are in the safe's own Japanese where the\n"
    "locale names no language (C, POSIX, unset), in Japanese for a Japanese one,\n"
    "and otherwise in English, as LANGUAGE, LC_ALL, LC_MESSAGES and LANG say in\n"
    "gettext's order; --lang ja or --lang en chooses outright.\n"
    "\n";

// The system's own paragraphs come between these two (platform/help_text.h).
constexpr char help_about_play_and_dump[] =
    "--play FILE runs a scenario in virtual time, with no terminal, and prints one\n"
    "line for each change of the lamp or the lock: the time in seconds from the\n"
    "start screen, the lamp (lit or dark) and the lock (closed or open). A\n"
    "scenario has one event a line, at a time in seconds from the start screen,\n"
    "in increasing order; '#' starts a comment:\n"
    "  1.000 press       the button goes down\n"
    "  1.500 release     and comes up\n"
    "  3.200 tap         a press and a release 50 ms later\n"
    "  9.000 reset       the power is cut, as on a board: the safe starts again\n"
    "                    with its code and an unserved penalty, and no more\n"
    "  400.000 end       the run stops here (else 60 s after the last event)\n"
    "A five-minute penalty plays in a moment. Lines anywhere in the file say what\n"
    "the panel shows; each one unmet is named on standard error with its line:\n"
    "  12.5 expect lamp lit            after that millisecond's changes; also\n"
    "                                  dark, and lock open or closed\n"
    "  4.5 expect lock open until 9    open all along, unchanged, up to 9 s\n"
    "  2.5 expect lamp blinks 1 until 4.5\n"
    "                                  lights once from 2.5 s up to 4.5 s\n"
    "\n"
    "--vcd FILE writes a Value Change Dump (1 ms steps; wires button, lamp and\n"
    "lock, 1 for down, lit and closed) for a waveform viewer such as GTKWave or\n"
    "Surfer: of the scenario with --play, or else of this run in the terminal.\n"
    "--play takes such a dump too (a file whose first word begins with $): it\n"
    "presses the button as the dump did, each press as long after the lamp or\n"
    "lock edge before it, and names the first place where the lamp or the lock\n"
    "answers otherwise: each edge held by its delay since the one before, within\n"
    "--tolerance ms (2 unless given) and the lateness of a real run's pauses.\n"
    "--save-scenario FILE saves this run's presses as a scenario for --play.\n"
    "The dump of a run in the terminal shows, to the millisecond, how the code\n"
    "was typed: anyone who reads the file can read the code. Nothing is recorded\n"
    "unless --vcd or --save-scenario is given.\n"
    "\n"
    "Options:\n";

// Only the success line is here; show_help follows it with platform_help_exit, the platform's own
// lines for the other statuses.
constexpr char help_exit_status[] =
    "\n"
    "Exit status:\n"
    "  0  the help or the version was shown, or the scenario played and met\n"
    "     every expectation it states, or the dump replayed as recorded\n";

// One status line as the panel draws it, and what it says. The line goes out
// as the panel's own writes do, through the seam, so that a console that
// takes Unicode rather than bytes shows it right too.
void show_status_example(int lamp_on, int lock_closed, const char* meaning) {
    constexpr std::size_t line_capacity = 64;
    char line[line_capacity];
    const int length = status_line_text(lamp_on, lock_closed, line, sizeof line);
    // A negative length means the line could not be drawn into the 64-byte buffer; the whole
    // example is then left out, its meaning too, rather than printed with half missing.
    if (length < 0) return;
    // platform_write goes round stdio's buffer, so whatever printf has buffered so far must go out
    // first; without this flush the status line could appear before the help text above it.
    std::fflush(stdout);
    platform_write(line, static_cast<std::size_t>(length));
    std::printf("    %s\n", meaning);
}

// Output that could not be written (a full disk, a closed pipe) is a failure
// the caller's script must hear of.
int written_or_failed() {
    // ferror is checked as well as the flush, because an earlier buffered write that failed leaves
    // the error flag set even when this last flush has nothing left to send.
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return exit_ok;
    say_error("cannot write to standard output");
    return exit_failure;
}

// "help", or "play=FILE" for an option that takes a value.
int option_width(const program_option& option) {
    // The width as the option column prints it, less the two dashes: "play=FILE" is 4 + 1 + 4 = 9.
    int width = static_cast<int>(std::strlen(option.name));
    if (option.value_name != nullptr) width += 1 + static_cast<int>(std::strlen(option.value_name));
    return width;
}

void show_options() {
    // Two passes: the first finds the widest option, so that the second can start every summary in
    // one column.
    int widest = 0;
    for (const program_option& option : program_options)
        if (option_width(option) > widest) widest = option_width(option);
    for (const program_option& option : program_options) {
        if (option.letter != 0) {
            // An option with a short letter shows it first; the others get six spaces, the width
            // of "  -%c, " once printed, so their long names line up.
            std::printf("  -%c, ", option.letter);
        } else {
            std::fputs("      ", stdout);
        }
        std::printf("--%s", option.name);
        if (option.value_name != nullptr) std::printf("=%s", option.value_name);
        // %*s over an empty string prints that many spaces: with a widest of 9, "help" (width 4)
        // gets 5, then the two every row has before its summary.
        std::printf("%*s  %s\n", widest - option_width(option), "", option.summary);
    }
}

}  // namespace

int show_help() {
    // Chosen before the first write, so that every piece below, the panel's status lines among
    // them, goes out in one encoding.
    platform_choose_text_encoding();
    std::fputs(help_before_panel, stdout);
    // The status examples need a started panel; when it does not start, the help goes on without
    // them.
    if (panel_start()) {
        show_status_example(1, 1, "the lamp lit, the lock closed");
        show_status_example(0, 0, "the lamp dark, the lock open");
    }
    std::fputs("\n", stdout);
    std::fputs(help_after_panel, stdout);
    std::fputs(platform_help_system, stdout);
    std::fputs(help_about_play_and_dump, stdout);
    show_options();
    std::fputs(help_exit_status, stdout);
    std::fputs(platform_help_exit, stdout);
    // Every piece above was buffered on stdout, and this final check reports a failure among any
    // of them.
    return written_or_failed();
}

// As GNU programs put it: the name and version, who holds the copyright, and
// on what terms anyone may pass the program on (LICENSE has the full text).
int show_version() {
    std::printf("%s %s\n", program_name, SAFE_VERSION);
    std::fputs("Copyright (C) 2026 The safe's authors.\n"
               "License MIT: <https://opensource.org/licenses/MIT>.\n",
               stdout);
    return written_or_failed();
}

int refuse_command_line(const command_line& refused) {
    // The refusal's words go in as an argument to "%s", not as the format, so a '%' in a word the
    // user typed is printed as it stands.
    say_error("%s", refusal_text(refused).c_str());
    std::fprintf(stderr, "Try '%s --help'.\n", program_name);
    return exit_usage;
}
