#include "platform/web/backend.h"
#include "platform/web/page.h"

#include "platform/button/waits.h"

namespace {

// The shared waits, with the query that tells the page what it found.
constexpr platform_waits page_waits = [] {
    platform_waits waits = waits_entries;
    waits.button_query = web_button_query;
    return waits;
}();

constexpr platform_backend web_backend = {
    .choose_text_encoding = web_choose_text_encoding,
    .start = web_start,
    .waits = page_waits,
    .write = web_write,
    .output_text_form = web_output_text_form,
    .languages = page_language,
    .panel_drawn = web_panel_drawn,
    .kept_state = nullptr,
    .keep = nullptr,
    .open_dump = web_open_dump,
    .open_scenario = web_open_dump,
    .open_file = nullptr,
    .keep_files = nullptr,
    .drop_files = nullptr,
    .output_named = nullptr,
    .say_broken_pipes = nullptr,
    .write_words = nullptr,
};

}  // namespace

// In a web build the page is the system the program runs on.
const platform_backend& system_platform() { return web_backend; }
