#include "platform/posix/backend.h"

#include "platform/backend.h"

namespace {

constexpr platform_backend posix_backend = {
    posix_choose_text_encoding, posix_start, posix_tick_ms, posix_sleep_seconds,
    posix_sleep_until_tick, posix_button_query, posix_wait_for_button_until,
    posix_wait_for_button, posix_write, posix_encode_text, posix_text_columns,
    posix_panel_drawn,
};

}  // namespace

const platform_backend& terminal_platform() { return posix_backend; }
