/*
 * Gathers the Windows console functions into the single platform_backend table that
 * system_platform() hands out, with the shared waits driven by the keyboard, and builds the
 * reports those functions return with the system's error code.
 */
#include "platform/windows/backend.h"

#include <cstdio>

#include "platform/backend.h"
#include "platform/button/waits.h"

namespace {

// Three entries stay null here: kept_state, keep and say_broken_pipes have no Windows function.
constexpr platform_backend windows_backend = {
    .choose_text_encoding = windows_choose_text_encoding,
    .start = windows_start,
    .waits = waits_entries,
    .write = windows_write,
    .output_text_form = windows_output_text_form,
    .languages = windows_languages,
    .panel_drawn = windows_panel_drawn,
    .kept_state = nullptr,
    .keep = nullptr,
    .open_dump = windows_open_dump,
    .open_scenario = windows_open_scenario,
    .open_file = windows_open_file,
    .keep_files = windows_keep_files,
    .drop_files = windows_drop_files,
    .output_named = windows_output_named,
    .say_broken_pipes = nullptr,
    .write_words = windows_write_words,
};

}  // namespace

const platform_backend& system_platform() { return windows_backend; }

platform_report windows_report(platform_fault fault, unsigned long error) {
    platform_report report{.fault = fault};
    // snprintf cuts the text to fit system_words and always ends it with a terminator; error 5
    // gives " (error 5)".
    std::snprintf(report.system_words, sizeof report.system_words, " (error %lu)", error);
    return report;
}
