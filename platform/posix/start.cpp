#include <langinfo.h>
#include <locale.h>
#ifdef SAFE_HAVE_TIMER_SLACK
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix/backend.h"
#include "platform/posix/keyboard.h"
#include "platform/posix/output.h"
#include "platform/posix/terminal.h"
#include "platform/text/languages.h"
#include "platform/text/text_encoding.h"

namespace {

output_encoding encoding = output_encoding::utf8;

// A dumb terminal (an editor's shell buffer, a log) knows no escape sequence
// and would show each query and mode as text.
bool terminal_is_dumb() {
    const char* name = std::getenv("TERM");
    return name != nullptr && std::strcmp(name, "dumb") == 0;
}

}  // namespace

// Where no locale variable is set the locale is C, which names no language.
const char* posix_languages() {
    static char list[256];
    const char* wanted = environment_languages([](const char* name) -> const char* { return std::getenv(name); },
                                               list, sizeof list);
    return wanted != nullptr ? wanted : "";
}

void posix_choose_text_encoding() {
    setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    encoding = encoding_for_codeset(codeset);
    posix_convert_to(encoding, codeset);
}

platform_report posix_start() {
    posix_choose_text_encoding();
    if (!terminal_open()) return posix_report(platform_fault::no_terminal, errno);
    output_start();
    terminal_take();
    // In code page 932 and the locale's other codesets "●" is as wide as its
    // bytes; in UTF-8 the terminal is asked, unless it would print the
    // question.
    terminal_talk talk = terminal_talk::queries_and_lamp_width;
    if (terminal_is_dumb()) {
        talk = terminal_talk::nothing;
    } else if (encoding != output_encoding::utf8) {
        talk = terminal_talk::queries;
    }
    keyboard_start(talk);
#ifdef SAFE_HAVE_TIMER_SLACK
    // Wake-ups on time to well within a millisecond, rather than the default
    // 50 µs of slack the kernel may add to every sleep.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    return {};
}

// What the terminal said when asked beats the usual one column.
text_form posix_output_text_form() {
    const int probed = vt_keyboard_lamp_columns();
    return {.encoding = encoding, .lamp_columns = probed > 0 ? probed : 1};
}
