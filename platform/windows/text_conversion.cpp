#include "platform/text/text_conversion.h"

#include <windows.h>

#include "platform/windows/code_pages.h"

namespace {

// The texts are short; the guide, the longest, is 590 characters.
constexpr int wide_capacity = 2048;

}  // namespace

// Through UTF-16, refusing any character that code page 932 would only
// approximate: a "best fit" would print another character than the text's.
int convert_from_utf8(const char* utf8, std::size_t length, char* out, std::size_t capacity) {
    if (capacity == 0) return -1;
    if (length == 0) {
        out[0] = '\0';
        return 0;
    }
    wchar_t wide[wide_capacity];
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8,
                                          static_cast<int>(length), wide, wide_capacity);
    if (units <= 0) return -1;
    BOOL defaulted = FALSE;
    const int bytes = WideCharToMultiByte(code_page_932, WC_NO_BEST_FIT_CHARS, wide, units, out,
                                          static_cast<int>(capacity - 1), nullptr, &defaulted);
    if (bytes <= 0 || defaulted) return -1;
    out[bytes] = '\0';
    return bytes;
}
