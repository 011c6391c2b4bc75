// The safe: a one-button electronic safe on a text terminal.

#include "device/control.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "program/command_line.h"
#include "program/messages.h"
#include "program/play.h"
#include "program/usage.h"

int main(int argc, char* argv[]) {
    // Read before the terminal is opened: help, the version and a wrong
    // command line leave it exactly as it was.
    const command_line asked = read_command_line(argc, argv);
    // The help's texts come through the seam too; a scenario puts the
    // virtual platform in its place.
    platform_use(system_platform());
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
            return play_scenario(asked.play_file, asked.vcd_file, asked.tolerance);
        case program_task::run_safe:
            break;
    }
    if (asked.tolerance != nullptr) {
        say_error("--tolerance is for a dump played with --play");
        return exit_usage;
    }

    // A dump that cannot be written is said before the terminal is taken.
    if (asked.vcd_file != nullptr) {
        const platform_report dump =
            platform_open_dump(asked.vcd_file, "safe " SAFE_VERSION, word_platform_fault);
        if (dump.fault != platform_fault::none) {
            say_platform_fault(dump, asked.vcd_file);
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
    int relock_countdown;
    safe_begin(relock_countdown);
    for (;;) safe_pass(relock_countdown);
}
