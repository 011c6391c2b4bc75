#include "platform/windows/backend.h"

#include <cstdio>

#include "platform/backend.h"
#include "platform/button/waits.h"

namespace {

constexpr platform_backend windows_backend = {
    .choose_text_encoding = windows_choose_text_encoding,
    .start = windows_start,
    .waits = waits_entries,
    .write = windows_write,
    .encode_text = windows_encode_text,
    .text_columns = windows_text_columns,
    .panel_drawn = windows_panel_drawn,
    .open_dump = windows_open_dump,
    .open_scenario = windows_open_scenario,
    .output_named = windows_output_named,
};

}  // namespace

const platform_backend& system_platform() { return windows_backend; }

platform_report windows_report(platform_fault fault, unsigned long error) {
    platform_report report{.fault = fault};
    std::snprintf(report.system_words, sizeof report.system_words, " (error %lu)", error);
    return report;
}
