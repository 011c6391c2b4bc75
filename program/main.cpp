// The safe: a one-button electronic safe on a text terminal.

#include <cstdio>

#include "device/control.h"
#include "device/translation.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "program/command_line.h"
#include "program/messages.h"
#include "program/play.h"
#include "program/program_texts.h"
#include "program/usage.h"

namespace {

// --lang names a language as a tag or a locale's name; one not built in is
// said with those that are.
bool choose_language(const char* typed) {
    if (const translation* chosen = translation_tagged(typed)) {
        choose_translation(chosen);
        return true;
    }
    char built_in[128] = "";
    std::size_t length = 0;
    for (int i = 0; i < translation_count(); ++i) {
        const int n = std::snprintf(built_in + length, sizeof built_in - length, "%s%s", i > 0 ? ", " : "",
                                    translation_at(i).language);
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof built_in - length) break;
        length += static_cast<std::size_t>(n);
    }
    say_error(program_text().lang_not_built_in, built_in, typed);
    return false;
}

// The help and the messages speak the panel's language where the terminal's
// encoding can show its words, and English where it cannot: that is how the
// program says that the panel itself cannot be shown.
void choose_words(const char* language, output_encoding encoding) {
    choose_program_texts(language);
    for (const char* program_texts::*text : program_text_fields) {
        if (!write_encoded(encoding, program_text().*text, nullptr)) {
            choose_program_texts("en");
            return;
        }
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    // Read before the terminal is opened: help, the version and a wrong
    // command line leave it exactly as it was.
    const command_line asked = read_command_line(argc, argv);
    // The help's texts come through the seam too; a scenario puts the
    // virtual platform in its place.
    platform_use(system_platform());
    // Everything the program says is in the panel's language and the
    // terminal's encoding, its refusals included.
    platform_choose_text_encoding();
    const output_encoding encoding = platform_text_form().encoding;
    choose_message_encoding(encoding);
    choose_words(chosen_translation().language, encoding);
    if (asked.task != program_task::refuse && asked.language != nullptr) {
        if (!choose_language(asked.language)) return exit_usage;
        choose_words(chosen_translation().language, encoding);
    }
    switch (asked.task) {
        case program_task::show_help:
            return show_help();
        case program_task::show_version:
            return show_version();
        case program_task::refuse:
            return refuse_command_line(asked);
        case program_task::play_scenario:
            if (asked.scenario_file != nullptr) {
                say_error("%s", program_text().save_scenario_with_play);
                return exit_usage;
            }
            break;
        case program_task::run_safe:
            if (asked.tolerance != nullptr) {
                say_error("%s", program_text().tolerance_without_play);
                return exit_usage;
            }
            break;
    }
    // A file over the one the timeline, the panel or the messages already go
    // to would replace them, or be mixed into them: refused before anything
    // is written, as a dump over its own scenario is.
    for (const char* const file : {asked.vcd_file, asked.scenario_file}) {
        const int output = file != nullptr ? platform_output_named(file) : 0;
        if (output == 0) continue;
        const program_texts& say = program_text();
        const char* format = file == asked.vcd_file ? (output == 1 ? say.dump_is_output : say.dump_is_error)
                                                    : (output == 1 ? say.scenario_is_output : say.scenario_is_error);
        say_error(format, file);
        return exit_usage;
    }
    if (asked.vcd_file != nullptr && asked.scenario_file != nullptr &&
        names_one_file(asked.vcd_file, asked.scenario_file)) {
        say_error(program_text().scenario_is_dump, asked.scenario_file, asked.vcd_file);
        return exit_usage;
    }
    if (asked.task == program_task::play_scenario)
        return play_scenario(asked.play_file, asked.vcd_file, asked.tolerance);

    // A dump that cannot be written is said before the terminal is taken. Its
    // new file replaces an old one only once the run has begun: a run that
    // never starts (no terminal, the scenario's file refused) leaves it.
    if (asked.vcd_file != nullptr) {
        const platform_report dump =
            platform_open_dump(asked.vcd_file, "safe " SAFE_VERSION, word_platform_fault);
        if (dump.fault != platform_fault::none) {
            say_platform_fault(dump, asked.vcd_file);
            return exit_failure;
        }
    }
    // So is a scenario that cannot be saved.
    if (asked.scenario_file != nullptr) {
        const platform_report saved =
            platform_open_scenario(asked.scenario_file, "safe " SAFE_VERSION, word_platform_fault);
        if (saved.fault != platform_fault::none) {
            say_platform_fault(saved, asked.scenario_file);
            return exit_failure;
        }
    }
    const platform_report started = platform_start();
    if (started.fault != platform_fault::none) {
        say_platform_fault(started, nullptr);
        return exit_failure;
    }
    if (!safe_start_up()) {
        say_error("%s", program_text().encoding_cannot_show);
        return exit_failure;
    }
    const char* not_kept = nullptr;
    const platform_report kept = platform_keep_files(not_kept);
    if (kept.fault != platform_fault::none) {
        say_platform_fault(kept, not_kept);
        return exit_failure;
    }
    safe_run(for_ever);
}
