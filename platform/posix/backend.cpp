/*
 * Gathers the POSIX functions into the backend table that system_platform() hands out, and builds
 * the fault reports they return. The table leaves kept_state, keep and write_words null, so the
 * seam's defaults answer for them.
 */
#include "platform/posix/backend.h"

#include <cstdio>
#include <cstring>

#include "platform/backend.h"
#include "platform/button/waits.h"

namespace {

constexpr platform_backend posix_backend = {
    .choose_text_encoding = posix_choose_text_encoding,
    .start = posix_start,
    .waits = waits_entries,
    .write = posix_write,
    .output_text_form = posix_output_text_form,
    .languages = posix_languages,
    .panel_drawn = posix_panel_drawn,
    .kept_state = nullptr,
    .keep = nullptr,
    .open_dump = posix_open_dump,
    .open_scenario = posix_open_scenario,
    .open_file = posix_open_file,
    .keep_files = posix_keep_files,
    .drop_files = posix_drop_files,
    .output_named = posix_output_named,
    .say_broken_pipes = posix_say_broken_pipes,
    .write_words = nullptr,
};

}  // namespace

const platform_backend& system_platform() { return posix_backend; }

platform_report posix_report(platform_fault fault, int errno_value) {
    platform_report report{.fault = fault};
    // snprintf cuts the system's words short to fit system_words and always ends them with a
    // terminator.
    std::snprintf(report.system_words, sizeof report.system_words, ": %s", std::strerror(errno_value));
    return report;
}
