#include <windows.h>

#include <cstdlib>

#include "platform/text/languages.h"
#include "platform/text/text_encoding.h"
#include "platform/windows/backend.h"
#include "platform/windows/code_pages.h"
#include "platform/windows/console.h"
#include "platform/windows/keyboard.h"
#include "platform/windows/output.h"

namespace {

output_encoding encoding = output_encoding::utf8;

}  // namespace

// A console takes UTF-16, so the texts stay in UTF-8 until the write turns
// them into it. A file or a pipe gets the bytes a program of the user's
// system would write: code page 932 on a Japanese system, else UTF-8.
void windows_choose_text_encoding() {
    encoding = !output_choose() && GetACP() == code_page_932 ? output_encoding::cp932
                                                           : output_encoding::utf8;
}

// As gettext does on Windows: the locale's variables where the user set
// them (a Cygwin or MSYS shell, Wine from a Unix one), and otherwise the
// user's display language, by its ISO 639 name.
const char* windows_languages() {
    static char list[256];
    if (const char* wanted = environment_languages([](const char* name) -> const char* { return std::getenv(name); },
                                                   list, sizeof list)) {
        return wanted;
    }
    const LCID user = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
    if (GetLocaleInfoA(user, LOCALE_SISO639LANGNAME, list, sizeof list) <= 0) list[0] = '\0';
    return list;
}

platform_report windows_start() {
    windows_choose_text_encoding();
    if (!console_open()) return {.fault = platform_fault::no_console};
    if (!keyboard_open_timer()) return windows_report(platform_fault::no_timer, GetLastError());
    console_take();
    keyboard_start();
    output_start();
    return {};
}

// The program's words are UTF-8 wherever a console shows them (the encoding
// is a code page only with standard output redirected): a console takes them
// as UTF-16, a file or a pipe as the stream's bytes.
void windows_write_words(int stream, const char* bytes, std::size_t length) {
    if (encoding == output_encoding::utf8 && output_words_to_console(stream, bytes, length)) return;
    std::fwrite(bytes, 1, length, stream == 2 ? stderr : stdout);
}

// Consoles disagree on widths: the classic one draws "●" one column or two
// with the font, Wine's draws every character one column wide, "開" too. The
// console says where its cursor is, so each text is measured where it will
// be drawn rather than looked up; the panel measures its few texts once, at
// start-up.
text_form windows_output_text_form() {
    return {.encoding = encoding,
            .lamp_columns = 1,
            .measured_columns = output_is_console() ? output_console_columns_of : nullptr};
}
