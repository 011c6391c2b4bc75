#include "platform/web/backend.h"

namespace {

constexpr platform_backend web_backend = {
    .choose_text_encoding = web_choose_text_encoding,
    .start = web_start,
    .tick_ms = web_tick_ms,
    .sleep_seconds = web_sleep_seconds,
    .sleep_until_tick = web_sleep_until_tick,
    .button_query = web_button_query,
    .wait_for_button_until = web_wait_for_button_until,
    .wait_for_button = web_wait_for_button,
    .write = web_write,
    .output_text_form = web_output_text_form,
    .panel_drawn = web_panel_drawn,
    .open_dump = web_open_dump,
    .open_scenario = web_open_dump,
    .open_file = nullptr,
    .keep_files = nullptr,
    .drop_files = nullptr,
    .output_named = nullptr,
    .say_broken_pipes = nullptr,
};

}  // namespace

// In a web build the page is the system the program runs on.
const platform_backend& system_platform() { return web_backend; }
