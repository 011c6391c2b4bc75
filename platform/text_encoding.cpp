#include "platform/text_encoding.h"

#include <iconv.h>
#include <locale.h>
#include <wchar.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

// Codeset names as glibc, iconv and the IANA registry spell the Shift-JIS
// family, compared without case, '-' or '_'. All of them get code page 932:
// it is the superset the texts need (plain Shift_JIS has no "－", U+FF0D).
constexpr const char* shift_jis_family[] = {
    "SHIFTJIS", "SJIS",     "CP932",      "WINDOWS31J", "MS932",      "MSKANJI",
    "CSSHIFTJIS", "CSWINDOWS31J", "IBM943", "IBM932", "SHIFTJISX0213", "SHIFTJIS2004",
};

constexpr std::size_t longest_codeset_name = 32;

bool same_codeset(const char* name, const char* canonical) {
    char folded[longest_codeset_name + 1];
    std::size_t n = 0;
    for (; *name != '\0'; ++name) {
        if (*name == '-' || *name == '_') continue;
        if (n == longest_codeset_name) return false;
        folded[n++] = static_cast<char>(std::toupper(static_cast<unsigned char>(*name)));
    }
    folded[n] = '\0';
    return std::strcmp(folded, canonical) == 0;
}

int copy_text(const char* utf8, char* out, std::size_t capacity) {
    const std::size_t length = std::strlen(utf8);
    if (length >= capacity) return -1;
    std::memcpy(out, utf8, length + 1);
    return static_cast<int>(length);
}

int convert_text(const char* to, const char* utf8, char* out, std::size_t capacity) {
    if (capacity == 0) return -1;
    iconv_t cd = iconv_open(to, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return -1;
    char* in = const_cast<char*>(utf8);
    std::size_t in_left = std::strlen(utf8);
    char* next = out;
    std::size_t out_left = capacity - 1;
    const std::size_t done = iconv(cd, &in, &in_left, &next, &out_left);
    iconv_close(cd);
    if (done == static_cast<std::size_t>(-1) || in_left != 0) return -1;
    *next = '\0';
    return static_cast<int>(next - out);
}

// Decodes one UTF-8 sequence; the texts are ours and well formed, so a stray
// byte is taken as a character of its own rather than rejected.
char32_t next_code_point(const unsigned char*& p) {
    const unsigned char lead = *p++;
    int trailing = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    char32_t c = trailing == 3 ? lead & 0x07u : trailing == 2 ? lead & 0x0Fu
               : trailing == 1 ? lead & 0x1Fu : lead;
    while (trailing-- > 0 && (*p & 0xC0u) == 0x80u) c = (c << 6) | (*p++ & 0x3Fu);
    return c;
}

// wcwidth answers for the calling thread's locale; outside a UTF-8 locale it
// knows no character beyond ASCII, so the width is asked of C.UTF-8 then.
int utf8_columns(const char* utf8) {
    locale_t utf8_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    locale_t previous = static_cast<locale_t>(0);
    if (utf8_locale != static_cast<locale_t>(0)) previous = uselocale(utf8_locale);
    int columns = 0;
    for (auto p = reinterpret_cast<const unsigned char*>(utf8); *p != '\0';) {
        const int width = wcwidth(static_cast<wchar_t>(next_code_point(p)));
        columns += width < 0 ? 1 : width;
    }
    if (utf8_locale != static_cast<locale_t>(0)) {
        uselocale(previous);
        freelocale(utf8_locale);
    }
    return columns;
}

}  // namespace

output_encoding encoding_for_codeset(const char* codeset) {
    if (codeset == nullptr) return output_encoding::utf8;
    for (const char* name : shift_jis_family)
        if (same_codeset(codeset, name)) return output_encoding::cp932;
    return output_encoding::utf8;
}

int encode_text(output_encoding encoding, const char* utf8, char* out, std::size_t capacity) {
    if (encoding == output_encoding::cp932) return convert_text("CP932", utf8, out, capacity);
    return copy_text(utf8, out, capacity);
}

int text_columns(output_encoding encoding, const char* utf8) {
    if (encoding == output_encoding::cp932) {
        char bytes[256];
        const int length = encode_text(encoding, utf8, bytes, sizeof bytes);
        if (length >= 0) return length;
    }
    return utf8_columns(utf8);
}
