// The terminal's part, played by the page: it shows the program's UTF-8 text
// as a terminal would (a carriage return goes back to the start of the row,
// so the status line is rewritten in place), a character at a time with the
// columns the texts' own widths give it.

#include <cstring>

#include "platform/text/text_encoding.h"
#include "platform/web/backend.h"
#include "platform/web/page.h"
#include "platform/web/waveform.h"

namespace {

// The page draws the lamp in a cell two columns wide, as a terminal in code
// page 932 does, so that it stands under the middle of its heading.
constexpr int lamp_columns = 2;

constexpr std::size_t longest_utf8_sequence = 4;

// The texts are ours and well formed; a stray byte goes as a character of
// its own.
std::size_t sequence_length(unsigned char lead) {
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

}  // namespace

// A browser shows Unicode, whatever the user's language.
void web_choose_text_encoding() {}

void web_write(const char* bytes, std::size_t length) {
    while (length > 0) {
        std::size_t n = sequence_length(static_cast<unsigned char>(*bytes));
        if (n > length) n = length;
        char character[longest_utf8_sequence + 1] = {};
        std::memcpy(character, bytes, n);
        page_put(character, n, text_columns(output_encoding::utf8, character, lamp_columns));
        bytes += n;
        length -= n;
    }
    page_show_output();
}

text_form web_output_text_form() { return {.encoding = output_encoding::utf8, .lamp_columns = lamp_columns}; }

void web_panel_drawn(int lamp_lit, int lock_closed) {
    page_panel(lamp_lit != 0, lock_closed != 0);
    waveform_panel(lamp_lit != 0, lock_closed != 0);
}

// A page writes no file: its dump and its scenario are what the page
// downloads.
platform_report web_open_dump(const char*, const char*, report_words) {
    return {.fault = platform_fault::dump_not_writable, .system_words = ": a web page writes no files"};
}
