#include "platform/windows/backend.h"

#include "platform/backend.h"

namespace {

constexpr platform_backend windows_backend = {
    windows_choose_text_encoding, windows_start, windows_tick_ms, windows_sleep_seconds,
    windows_sleep_until_tick, windows_button_query, windows_wait_for_button_until,
    windows_wait_for_button, windows_write, windows_encode_text, windows_text_columns,
    windows_panel_drawn,
};

}  // namespace

const platform_backend& terminal_platform() { return windows_backend; }
