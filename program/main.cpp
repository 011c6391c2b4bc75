// The safe: a one-button electronic safe on a text terminal.

#include <cstdio>

#include "device/control.h"
#include "device/translation.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "program/command_line.h"
#include "program/messages.h"
#include "program/play.h"
#include "program/usage.h"

namespace {

// --lang names a language outright, as translations/ names it; a name not
// built in is said with those that are.
bool choose_language(const char* name) {
    if (const translation* chosen = translation_named(name)) {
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
    say_error("--lang takes a language built in (%s), not '%s'", built_in, name);
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Read before the terminal is opened: help, the version and a wrong
    // command line leave it exactly as it was.
    const command_line asked = read_command_line(argc, argv);
    // The help's texts come through the seam too; a scenario puts the
    // virtual platform in its place.
    platform_use(system_platform());
    // The language is the help's too, which shows the status line.
    if (asked.task != program_task::refuse && asked.language != nullptr && !choose_language(asked.language))
        return exit_usage;
    switch (asked.task) {
        case program_task::show_help:
            return show_help();
        case program_task::show_version:
            return show_version();
        case program_task::refuse:
            return refuse_command_line(asked);
        case program_task::play_scenario:
            if (asked.scenario_file != nullptr) {
                say_error("--save-scenario saves a run in the terminal, not one played with --play");
                return exit_usage;
            }
            break;
        case program_task::run_safe:
            if (asked.tolerance != nullptr) {
                say_error("--tolerance is for a dump played with --play");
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
        say_error("the %s %s is where standard %s goes: writing it would destroy what goes there",
                  file == asked.vcd_file ? "dump" : "scenario", file, output == 1 ? "output" : "error");
        return exit_usage;
    }
    if (asked.vcd_file != nullptr && asked.scenario_file != nullptr &&
        names_one_file(asked.vcd_file, asked.scenario_file)) {
        say_error("the scenario %s is the dump %s: writing both would destroy the dump", asked.scenario_file,
                  asked.vcd_file);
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
        say_error("this terminal's encoding cannot show the safe's texts");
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
