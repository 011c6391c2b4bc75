/*
 * Prints the help, the version and command-line refusals for the terminal build of the safe. The
 * help is English text around two example status lines. These are encoded for the terminal and
 * padded by display columns, so the lock column lines up. An options table sized from the longest
 * option name follows them. A refusal prints one line on standard error, chosen by the command
 * line's fault, then a pointer to the help, and returns exit_usage.
 */
#include "safe/usage.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "panel/texts.h"
#include "platform/platform.h"

namespace {

constexpr char program_name[] = "safe";

// For whoever does not read the Japanese guide the safe prints.
constexpr char help_before_panel[] =
    "Usage: safe [OPTION]...\n"
    "Turns this terminal into the front panel of a one-button electronic safe.\n"
    "\n"
    "The space bar is the button. The line under the header shows the lamp and\n"
    "the lock:\n";

constexpr char help_after_panel[] =
    "The safe starts open, with no code. Everything is done by counting presses:\n"
    "\n"
    "  Register a code (safe open): hold the space bar until the lamp lights, then\n"
    "    let go. For each of the three digits the lamp blinks once, twice, then\n"
    "    three times, and stays lit for five seconds: press the space bar as many\n"
    "    times as the digit. Digits count units first: 3, 0, 7 presses make 703.\n"
    "    Then enter the same code again; if both agree, the safe locks.\n"
    "  Unlock (safe closed): enter the code once the same way. The safe opens, and\n"
    "    locks itself again about 31 seconds later. A wrong code blocks the button\n"
    "    for five minutes.\n"
    "  Clear the code (safe open): register 0, pressing nothing at all.\n"
    "  Ten rapid blinks say that an entry was refused.\n"
    "\n"
    "Ctrl+C or Ctrl+\\ ends the program and leaves the terminal as it was found;\n"
    "Ctrl+Z suspends it. The button is read from /dev/tty, whatever standard input\n"
    "is. The texts are written in Shift-JIS in a Shift-JIS locale, else in UTF-8.\n"
    "\n"
    "Terminals that speak the kitty keyboard protocol (kitty, foot, Ghostty,\n"
    "Alacritty 0.13 or newer, WezTerm with enable_kitty_keyboard) report the\n"
    "space bar's release, and holds are exact. Elsewhere (xterm, VTE terminals,\n"
    "tmux, screen, the Linux console) the button is inferred from the bytes: tap\n"
    "the space bar rather than hold it while the lamp is lit for a digit. With\n"
    "TERM=dumb the safe sends the terminal nothing but the panel.\n"
    "\n"
    "Options:\n";

constexpr char help_exit_status[] =
    "\n"
    "Exit status:\n"
    "  0  the help or the version was shown\n"
    "  1  no terminal to read the button from, or its encoding cannot show the\n"
    "     safe's texts\n"
    "  2  the command line was wrong\n"
    "Otherwise the safe runs until a signal ends it: Ctrl+C, Ctrl+\\, or the\n"
    "terminal closing.\n";

// One status line as the panel draws it, in the terminal's encoding, and
// what it says.
void show_status_example(const char* lamp, const char* lock, const char* meaning) {
    // Each text is encoded into its own 32-byte buffer. If either does not fit or cannot be
    // encoded, the whole example line is left out rather than shown with one half.
    constexpr std::size_t text_capacity = 32;
    char lamp_out[text_capacity];
    char lock_out[text_capacity];
    if (platform_encode_text(lamp, lamp_out, sizeof lamp_out) < 0 ||
        platform_encode_text(lock, lock_out, sizeof lock_out) < 0)
        return;
    // The padding counts display columns, not bytes, since an encoded character can take several
    // bytes. Say lamp_text_columns is 8 and the lamp text takes 4 columns: it gets 4 spaces, and
    // the lock text starts in the same column on both lines.
    const int lamp_padding = lamp_text_columns - platform_text_columns(lamp);
    std::printf("    %s%*s    %s    %s\n", lamp_out, lamp_padding, "", lock_out, meaning);
}

void show_options() {
    int widest = 0;
    for (const program_option& option : program_options) {
        // Only the name counts toward the width, as the rows below print the name alone.
        const int width = static_cast<int>(std::strlen(option.name));
        if (width > widest) widest = width;
    }
    for (const program_option& option : program_options) {
        if (option.letter != 0) {
            std::printf("  -%c, ", option.letter);
        } else {
            std::fputs("      ", stdout);
        }
        // %-*s pads the name on the right to the widest: with a widest of 7, "help" gets 3 spaces,
        // then the two that lead into its summary.
        std::printf("--%-*s  %s\n", widest, option.name, option.summary);
    }
}

}  // namespace

int show_help() {
    // Chosen before the examples are encoded, since platform_encode_text writes in the terminal's
    // encoding.
    platform_choose_text_encoding();
    std::fputs(help_before_panel, stdout);
    show_status_example(lamp_lit_text, lock_closed_text, "the lamp lit, the lock closed");
    show_status_example(lamp_dark_text, lock_open_text, "the lamp dark, the lock open");
    std::fputs(help_after_panel, stdout);
    show_options();
    std::fputs(help_exit_status, stdout);
    return 0;
}

int show_version() {
    std::printf("%s %s\n", program_name, SAFE_VERSION);
    return 0;
}

int refuse_command_line(const command_line& refused) {
    // A missing offending word prints as empty quotes, so no null pointer reaches %s.
    const char* word = refused.offending_word != nullptr ? refused.offending_word : "";
    switch (refused.fault) {
        case command_line_fault::unknown_option:
            // A bad short option is named by its letter; a long one is named by the word as typed.
            if (refused.offending_letter != 0) {
                std::fprintf(stderr, "%s: unknown option '-%c'\n", program_name,
                             refused.offending_letter);
            } else {
                std::fprintf(stderr, "%s: unknown option '%s'\n", program_name, word);
            }
            break;
        case command_line_fault::option_takes_no_value:
            std::fprintf(stderr, "%s: option '--%s' takes no value\n", program_name, word);
            break;
        case command_line_fault::unexpected_argument:
        // none shares the unexpected-argument line, so every value of the fault prints a message
        // before the pointer to the help.
        case command_line_fault::none:
            std::fprintf(stderr, "%s: unexpected argument '%s'\n", program_name, word);
            break;
    }
    std::fprintf(stderr, "Try '%s --help'.\n", program_name);
    return exit_usage;
}
