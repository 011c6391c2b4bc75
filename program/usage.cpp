#include "program/usage.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "device/panel.h"
#include "program/help_text.h"
#include "program/program_texts.h"
#include "program/refusal.h"
#include "platform/platform.h"

namespace {

// One status line as the panel draws it, and what it says. The line goes out
// as the panel's own writes do, through the seam, so that a console that
// takes Unicode rather than bytes shows it right too.
void show_status_example(int lamp_on, int lock_closed, const char* meaning) {
    constexpr std::size_t line_capacity = 64;
    char line[line_capacity];
    const int length = status_line_text(lamp_on, lock_closed, line, sizeof line);
    if (length < 0) return;
    std::fflush(stdout);
    platform_write(line, static_cast<std::size_t>(length));
    std::fputs("    ", stdout);
    say(meaning);
    std::fputs("\n", stdout);
}

// Output that could not be written (a full disk, a closed pipe) is a failure
// the caller's script must hear of.
int written_or_failed() {
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return exit_ok;
    say_error("%s", program_text().cannot_write_output);
    return exit_failure;
}

// "help", or "play=FILE" for an option that takes a value.
int option_width(const program_option& option) {
    int width = static_cast<int>(std::strlen(option.name));
    if (option.value_name != nullptr) width += 1 + static_cast<int>(std::strlen(option.value_name));
    return width;
}

void show_options() {
    int widest = 0;
    for (const program_option& option : program_options)
        if (option_width(option) > widest) widest = option_width(option);
    for (const program_option& option : program_options) {
        if (option.letter != 0) {
            std::printf("  -%c, ", option.letter);
        } else {
            std::fputs("      ", stdout);
        }
        std::printf("--%s", option.name);
        if (option.value_name != nullptr) std::printf("=%s", option.value_name);
        std::printf("%*s  ", widest - option_width(option), "");
        say(program_text().*option.summary);
        std::fputs("\n", stdout);
    }
}

}  // namespace

int show_help() {
    const program_texts& text = program_text();
    say(text.help_usage);
    if (panel_start()) {
        show_status_example(1, 1, text.help_lit_closed);
        show_status_example(0, 0, text.help_dark_open);
    }
    std::fputs("\n", stdout);
    say(text.help_counting);
    say(text.*platform_help_system);
    say(text.help_play_and_dump);
    show_options();
    say(text.help_exit_status);
    say(text.*platform_help_exit);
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
    say_error("%s", refusal_text(refused).c_str());
    char try_help[128];
    std::snprintf(try_help, sizeof try_help, program_text().try_help, program_name);
    say_to_error(try_help);
    std::fputs("\n", stderr);
    return exit_usage;
}
