#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix/output.h"
#include "platform/posix/terminal.h"
#include "platform/text_encoding.h"

namespace {

output_encoding encoding = output_encoding::utf8;

}  // namespace

void platform_start() {
    setlocale(LC_CTYPE, "");
    encoding = encoding_for_codeset(nl_langinfo(CODESET));
    if (!terminal_open()) {
        std::fprintf(stderr, "safe: needs a terminal to read the button from: /dev/tty: %s\n",
                     std::strerror(errno));
        std::exit(1);
    }
    output_start();
    terminal_take();
}

int platform_encode_text(const char* utf8, char* out, std::size_t capacity) {
    return encode_text(encoding, utf8, out, capacity);
}

int platform_text_columns(const char* utf8) { return text_columns(encoding, utf8); }
