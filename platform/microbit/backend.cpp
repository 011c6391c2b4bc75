// The board needs no operating system: start-up sets up the pins, the serial
// console and the tick, and every wait sleeps until an interrupt.

#include "platform/backend.h"
#include "platform/button/waits.h"
#include "platform/microbit/board.h"
#include "platform/microbit/button.h"
#include "platform/microbit/clock.h"
#include "platform/microbit/console.h"
#include "platform/microbit/hardware.h"
#include "platform/microbit/kept.h"
#include "platform/microbit/outputs.h"

namespace {

// The console's texts are always UTF-8, whatever the computer at the other end.
void choose_text_encoding() {}

// The button before the clock, whose tick samples it. The lock stays as
// reset's first instructions left it: closed when a code is kept.
platform_report start() {
    hw_clock_start_crystal();
    outputs_start(the_board, board_kept_state().code != 0 ? 1 : 0);
    console_start(the_board);
    button_start(the_board);
    clock_start(button_sample);
    return {};
}

// No file system: no dump, and no scenario saved.
platform_report no_file(const char*, const char*, report_words) {
    return {.fault = platform_fault::dump_not_writable, .system_words = ""};
}

// The panel's rows change as its status line is queued, so the LEDs lead the
// serial console by the line's time on the wire.
constexpr platform_backend microbit_backend = {
    .choose_text_encoding = choose_text_encoding,
    .start = start,
    .waits = waits_entries,
    .write = console_write,
    .output_text_form = console_text_form,
    .languages = nullptr,
    .panel_drawn = outputs_show,
    .kept_state = board_kept_state,
    .keep = board_keep,
    .open_dump = no_file,
    .open_scenario = no_file,
    .open_file = nullptr,
    .keep_files = nullptr,
    .drop_files = nullptr,
    .output_named = nullptr,
    .say_broken_pipes = nullptr,
    .write_words = nullptr,
};

}  // namespace

// On the board, the board is the system.
const platform_backend& system_platform() { return microbit_backend; }
