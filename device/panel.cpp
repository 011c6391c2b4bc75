#include "device/panel.h"

#include <cstdio>
#include <cstring>

#include "device/guide_text.h"
#include "device/texts.h"
#include "platform/platform.h"

namespace {

// Converting never makes a text longer than its UTF-8 form (code page 932
// needs two bytes where UTF-8 needs three), and padding adds at most one
// space per column, so these sizes hold in every encoding we write.
template <std::size_t utf8_size, int columns = 0>
struct encoded_text {
    static constexpr std::size_t capacity = utf8_size + columns;
    char bytes[capacity];
    int length;
};

encoded_text<sizeof status_format> status_format_out;
encoded_text<sizeof start_screen_format> start_screen_format_out;
encoded_text<sizeof lamp_lit_text, lamp_text_columns> lamp_lit_out;
encoded_text<sizeof lamp_dark_text, lamp_text_columns> lamp_dark_out;
encoded_text<sizeof lock_closed_text, lock_text_columns> lock_closed_out;
encoded_text<sizeof lock_open_text, lock_text_columns> lock_open_out;
encoded_text<sizeof guide_text> guide_out;

// One status line, or the whole start screen, is built here and written in
// one piece so that it reaches the terminal as a unit.
constexpr std::size_t status_line_capacity =
    sizeof status_format + 2 * (sizeof lamp_lit_text + lamp_text_columns) +
    2 * (sizeof lock_closed_text + lock_text_columns);
constexpr std::size_t start_screen_capacity =
    sizeof start_screen_format + sizeof guide_text;
char line[start_screen_capacity > status_line_capacity ? start_screen_capacity
                                                       : status_line_capacity];

// What the panel shows; the safe's own lock is the controller's.
int lamp_indicator;
int lock_indicator;
const char* guide;

// Encodes a text and, where the terminal draws it narrower than the panel's
// layout needs (a narrow "●" in most UTF-8 terminals), pads it with spaces.
template <std::size_t utf8_size, int columns>
bool encode(const char* utf8, encoded_text<utf8_size, columns>& out) {
    out.length = platform_encode_text(utf8, out.bytes, out.capacity);
    if (out.length < 0) return false;
    if (columns == 0) return true;
    int pad = columns - platform_text_columns(utf8);
    while (pad-- > 0 && static_cast<std::size_t>(out.length) + 1 < out.capacity)
        out.bytes[out.length++] = ' ';
    out.bytes[out.length] = '\0';
    return true;
}

// The formats come from the converted texts, so they cannot be literals; they
// hold only "%s" conversions and the arguments always match them. Returns the
// length, cut to what fits. The pragmas are GCC's and Clang's, which MSVC
// would warn of as unknown.
int fill(char* out, std::size_t capacity, const char* format, const char* first,
         const char* second) {
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
    int length = std::snprintf(out, capacity, format, first, second);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    if (length < 0) return -1;
    if (static_cast<std::size_t>(length) >= capacity) length = static_cast<int>(capacity) - 1;
    return length;
}

void write_filled(const char* format, const char* first, const char* second) {
    const int length = fill(line, sizeof line, format, first, second);
    if (length > 0) platform_write(line, static_cast<std::size_t>(length));
}

const char* lamp_out(int on) { return on != 0 ? lamp_lit_out.bytes : lamp_dark_out.bytes; }
const char* lock_out(int closed) { return closed != 0 ? lock_closed_out.bytes : lock_open_out.bytes; }

}  // namespace

bool panel_start() {
    lamp_indicator = 0;
    lock_indicator = 1;
    guide = guide_text;
    return encode(status_format, status_format_out) &&
           encode(start_screen_format, start_screen_format_out) &&
           encode(lamp_lit_text, lamp_lit_out) && encode(lamp_dark_text, lamp_dark_out) &&
           encode(lock_closed_text, lock_closed_out) &&
           encode(lock_open_text, lock_open_out) && encode(guide, guide_out);
}

// The platform hears of the line before it goes out: whoever reads the line
// and acts on it at once (ends the program, say) finds the dump of the run
// already knowing it.
void redraw_status() {
    platform_panel_drawn(lamp_indicator != 0 ? 1 : 0, lock_indicator != 0 ? 1 : 0);
    write_filled(status_format_out.bytes, lamp_out(lamp_indicator), lock_out(lock_indicator));
}

int status_line_text(int lamp_on, int lock_closed, char* out, std::size_t capacity) {
    int length = fill(out, capacity, status_format_out.bytes, lamp_out(lamp_on), lock_out(lock_closed));
    if (length <= 0 || static_cast<std::size_t>(length) + 1 >= capacity) return -1;
    if (out[length - 1] == '\r') out[--length] = '\0';
    return length;
}

void set_lamp_indicator(int on) {
    lamp_indicator = on;
    redraw_status();
}

void set_lock_indicator(int closed) {
    lock_indicator = closed;
    redraw_status();
}

void show_start_screen() {
    write_filled(start_screen_format_out.bytes, guide_out.bytes, "");
    redraw_status();
}
