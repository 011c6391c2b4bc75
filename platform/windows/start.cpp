#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "platform/text_encoding.h"
#include "platform/windows/clock.h"
#include "platform/windows/console.h"
#include "platform/windows/keyboard.h"
#include "platform/windows/output.h"

namespace {

output_encoding encoding = output_encoding::utf8;
int lamp_columns = 0;

constexpr UINT code_page_932 = 932;

bool standard_output_is_console() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    return out != INVALID_HANDLE_VALUE && out != nullptr && GetConsoleMode(out, &mode) != 0;
}

}  // namespace

// A console takes UTF-16, so the texts stay in UTF-8 until the write turns
// them into it. A file or a pipe gets the bytes a program of the user's
// system would write: code page 932 on a Japanese system, else UTF-8.
void platform_choose_text_encoding() {
    encoding = !standard_output_is_console() && GetACP() == code_page_932 ? output_encoding::cp932
                                                                         : output_encoding::utf8;
}

void platform_start() {
    platform_choose_text_encoding();
    if (!console_open()) {
        std::fprintf(stderr, "safe: needs a console to read the button from\n");
        std::exit(1);
    }
    if (!timer_start()) {
        std::fprintf(stderr, "safe: cannot create a timer (error %lu)\n", GetLastError());
        std::exit(1);
    }
    console_take();
    keyboard_start();
    // The console says where its cursor is, so the lamp's width is measured
    // directly rather than asked for with an escape sequence.
    if (output_start() && encoding == output_encoding::utf8) {
        const int columns = output_console_columns_of(lamp_glyph);
        if (columns == 1 || columns == 2) lamp_columns = columns;
    }
}

int platform_encode_text(const char* utf8, char* out, std::size_t capacity) {
    return encode_text(encoding, utf8, out, capacity);
}

int platform_text_columns(const char* utf8) {
    return text_columns(encoding, utf8, lamp_columns > 0 ? lamp_columns : 1);
}
