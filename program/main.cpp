// The safe: a one-button electronic safe on a text terminal.

#include <cstdio>

#include "platform/backend.h"
#include "program/command_line.h"
#include "platform/platform.h"
#include "waveform/recording.h"
#include "device/control.h"
#include "program/play.h"
#include "program/usage.h"

int main(int argc, char* argv[]) {
    // Read before the terminal is opened: help, the version and a wrong
    // command line leave it exactly as it was.
    const command_line asked = platform_read_command_line(argc, argv);
    // The help's texts come through the seam too; a scenario puts the
    // virtual platform in its place.
    platform_use(terminal_platform());
    switch (asked.task) {
        case program_task::show_help:
            return show_help();
        case program_task::show_version:
            return show_version();
        case program_task::refuse:
            return refuse_command_line(asked);
        case program_task::play_scenario:
            return play_scenario(asked.play_file, asked.vcd_file);
        case program_task::run_safe:
            break;
    }

    // A dump that cannot be written is said before the terminal is taken.
    if (asked.vcd_file != nullptr && !recording_open(asked.vcd_file, "safe " SAFE_VERSION)) return 1;
    platform_start();
    if (!safe_start_up()) {
        std::fputs("safe: this terminal's encoding cannot show the safe's texts\n", stderr);
        return 1;
    }
    int relock_countdown;
    safe_begin(relock_countdown);
    for (;;) safe_pass(relock_countdown);
}
