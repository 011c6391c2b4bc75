#include "device/panel.h"

#include <cstring>
#include <iterator>
#include <string>

#include "device/texts.h"
#include "device/translation.h"
#include "platform/platform.h"
#include "platform/text/text_encoding.h"
#include "device/translation_table.h"

namespace {

constexpr std::size_t larger(std::size_t a, std::size_t b) { return a > b ? a : b; }

// The longest of the status line's texts in any language built in, with its
// NUL and room to pad it to its columns.
constexpr std::size_t longest_status_text() {
    std::size_t longest = 0;
    for (const translation& each : translation_table) {
        using chars = std::char_traits<char>;
        longest = larger(longest, larger(chars::length(each.lamp_lit), chars::length(each.lamp_dark)) + 1 + lamp_text_columns);
        longest = larger(longest, larger(chars::length(each.lock_closed), chars::length(each.lock_open)) + 1 + lock_text_columns);
    }
    return longest;
}

// Converting never makes a text longer than its UTF-8 form (code page 932
// needs two bytes where UTF-8 needs three), and padding adds at most one
// space per column, so this holds each of the status line's texts in every
// encoding we write.
constexpr std::size_t status_text_capacity = longest_status_text();

constexpr std::size_t status_line_capacity =
    2 * (sizeof status_gap - 1) + 2 * status_text_capacity + sizeof status_end - 1;

// A text of the status line in the terminal's encoding.
struct status_text {
    char bytes[status_text_capacity];
    std::size_t length;
};

// What is kept of the texts: the status line's, converted once, so that it
// is put together in one piece and leaves in one write, as terminals and the
// dump of a run take it. The rest is written from flash as it stands.
struct panel_state {
    output_encoding encoding;
    status_text lamp[2];  // dark, lit
    status_text lock[2];  // open, closed
    // What the panel shows; the safe's own lock is the controller's.
    int lamp_indicator;
    int lock_indicator;
};

panel_state panel;

// The texts chosen at start-up, which nothing chooses again before the next
// start. A build with one language (a board's) knows them as it is built,
// and keeps neither the table nor the choice.
translation chosen_texts() {
    if constexpr (std::size(translation_table) == 1) {
        return translation_table[0];
    } else {
        return chosen_translation();
    }
}

// Encodes a text and, where the terminal draws it narrower than the panel's
// layout needs (a narrow "●" in most UTF-8 terminals), pads it with spaces.
bool encode(const text_form& form, const char* utf8, int columns, status_text& out) {
    const int length = encode_text(form.encoding, utf8, out.bytes, sizeof out.bytes);
    if (length < 0) return false;
    out.length = static_cast<std::size_t>(length);
    int pad = columns - text_columns(form, utf8);
    while (pad-- > 0 && out.length + 1 < sizeof out.bytes) out.bytes[out.length++] = ' ';
    return true;
}

// The status line for this lamp and lock, carriage return included, into
// line; returns its length.
std::size_t status_line(int lamp_on, int lock_closed, char (&line)[status_line_capacity]) {
    std::size_t length = 0;
    const auto append = [&](const char* bytes, std::size_t n) {
        std::memcpy(line + length, bytes, n);
        length += n;
    };
    const status_text& lamp = panel.lamp[lamp_on != 0 ? 1 : 0];
    const status_text& lock = panel.lock[lock_closed != 0 ? 1 : 0];
    append(status_gap, sizeof status_gap - 1);
    append(lamp.bytes, lamp.length);
    append(status_gap, sizeof status_gap - 1);
    append(lock.bytes, lock.length);
    append(status_end, sizeof status_end - 1);
    return length;
}

}  // namespace

// The lamp's texts and the lock's are measured in this order, which is the
// order a console that measures them (platform_text_form()) draws them in.
bool panel_start() {
    panel.lamp_indicator = 0;
    panel.lock_indicator = 1;
    const text_form form = platform_text_form();
    panel.encoding = form.encoding;
    const translation texts = chosen_texts();
    return encode(form, texts.lamp_lit, lamp_text_columns, panel.lamp[1]) &&
           encode(form, texts.lamp_dark, lamp_text_columns, panel.lamp[0]) &&
           encode(form, texts.lock_closed, lock_text_columns, panel.lock[1]) &&
           encode(form, texts.lock_open, lock_text_columns, panel.lock[0]) &&
           write_encoded(form.encoding, texts.guide, nullptr) && write_encoded(form.encoding, texts.heading, nullptr);
}

bool panel_change_language() {
    const int lamp = panel.lamp_indicator;
    const int lock = panel.lock_indicator;
    const bool shown = panel_start();
    panel.lamp_indicator = lamp;
    panel.lock_indicator = lock;
    return shown;
}

// The platform hears of the line before it goes out: whoever reads the line
// and acts on it at once (ends the program, say) finds the dump of the run
// already knowing it.
void redraw_status() {
    platform_panel_drawn(panel.lamp_indicator != 0 ? 1 : 0, panel.lock_indicator != 0 ? 1 : 0);
    char line[status_line_capacity];
    platform_write(line, status_line(panel.lamp_indicator, panel.lock_indicator, line));
}

int status_line_text(int lamp_on, int lock_closed, char* out, std::size_t capacity) {
    char line[status_line_capacity];
    const std::size_t length = status_line(lamp_on, lock_closed, line);
    if (length + 1 >= capacity) return -1;
    const std::size_t shown = length - (sizeof status_end - 1);
    std::memcpy(out, line, shown);
    out[shown] = '\0';
    return static_cast<int>(shown);
}

void set_lamp_indicator(int on) {
    panel.lamp_indicator = on;
    redraw_status();
}

void set_lock_indicator(int closed) {
    panel.lock_indicator = closed;
    redraw_status();
}

void show_start_screen() {
    const translation texts = chosen_texts();
    write_encoded(panel.encoding, texts.guide, platform_write);
    write_encoded(panel.encoding, texts.heading, platform_write);
    redraw_status();
}
