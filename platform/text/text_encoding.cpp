#include "platform/text/text_encoding.h"

#include <cctype>
#include <cstring>

#include "platform/text/text_conversion.h"

namespace {

// Codeset names as glibc, iconv and the IANA registry spell the Shift-JIS
// family, compared without case, '-' or '_'. All of them get code page 932:
// it is the superset the texts need (plain Shift_JIS has no "－", U+FF0D).
constexpr const char* shift_jis_family[] = {
    "SHIFTJIS", "SJIS",     "CP932",      "WINDOWS31J", "MS932",      "MSKANJI",
    "CSSHIFTJIS", "CSWINDOWS31J", "IBM943", "IBM932", "SHIFTJISX0213", "SHIFTJIS2004",
};

// What the C locale calls ASCII, and the names glibc and iconv know it by.
constexpr const char* ascii_names[] = {"ANSIX3.41968", "ASCII", "USASCII", "646"};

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

// Code page 932 never takes more bytes for a character than UTF-8 does: one
// for ASCII and the half-width katakana (one and three in UTF-8), two for the
// rest (two or three). A piece of UTF-8 always fits in as many bytes.
constexpr std::size_t cp932_piece = 128;

int copy_text(const char* utf8, char* out, std::size_t capacity) {
    const std::size_t length = std::strlen(utf8);
    if (length >= capacity) return -1;
    std::memcpy(out, utf8, length + 1);
    return static_cast<int>(length);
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

struct code_range {
    char32_t first;
    char32_t last;
};

// The East Asian Wide and Fullwidth blocks, as Unicode's EastAsianWidth.txt
// groups them: Hangul Jamo, CJK radicals to Yi (less the half-width ideographic
// space mark), Hangul syllables, compatibility ideographs, vertical and small
// forms, full-width forms and signs, and the supplementary ideographic planes.
constexpr code_range wide_ranges[] = {
    {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0xA4CF}, {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6},
    {0x20000, 0x3FFFD},
};

char32_t first_code_point(const char* utf8) {
    auto p = reinterpret_cast<const unsigned char*>(utf8);
    return next_code_point(p);
}

int code_point_columns(char32_t c, char32_t lamp, int lamp_columns) {
    if (c == lamp) return lamp_columns;
    for (const code_range& r : wide_ranges)
        if (c >= r.first && c <= r.last) return 2;
    return 1;
}

}  // namespace

output_encoding encoding_for_codeset(const char* codeset) {
    if (codeset == nullptr || *codeset == '\0' || same_codeset(codeset, "UTF8")) return output_encoding::utf8;
    for (const char* name : shift_jis_family)
        if (same_codeset(codeset, name)) return output_encoding::cp932;
    for (const char* name : ascii_names)
        if (same_codeset(codeset, name)) return output_encoding::utf8;
    return output_encoding::locale_codeset;
}

int encode_text(output_encoding encoding, const char* utf8, char* out, std::size_t capacity) {
    if (encoding != output_encoding::utf8)
        return convert_from_utf8(utf8, std::strlen(utf8), out, capacity);
    return copy_text(utf8, out, capacity);
}

// Code page 932 goes through one small buffer, a piece of the text at a
// time, in a frame of its own, so that UTF-8, the board's only encoding,
// takes no stack for it: its firmware has 1 KB of RAM in all.
namespace {

// The first bytes of the text, at most limit of them, that end between two
// characters; a run of stray continuation bytes is cut anywhere, and the
// conversion refuses it.
std::size_t whole_characters(const char* utf8, std::size_t length, std::size_t limit) {
    if (length <= limit) return length;
    std::size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0u) == 0x80u) --n;
    return n > 0 ? n : limit;
}

// Hands each converted piece to take; false at a character code page 932
// lacks.
template <typename Take>
[[gnu::noinline]] bool convert_in_pieces(const char* utf8, Take take) {
    char bytes[cp932_piece + 1];
    std::size_t left = std::strlen(utf8);
    while (left > 0) {
        const std::size_t piece = whole_characters(utf8, left, cp932_piece);
        const int n = convert_from_utf8(utf8, piece, bytes, sizeof bytes);
        if (n < 0) return false;
        take(bytes, static_cast<std::size_t>(n));
        utf8 += piece;
        left -= piece;
    }
    return true;
}

// A character takes as many columns as it has bytes; -1 when one has none.
int cp932_columns(const char* utf8) {
    int columns = 0;
    const bool whole = convert_in_pieces(utf8, [&columns](const char*, std::size_t n) {
        columns += static_cast<int>(n);
    });
    return whole ? columns : -1;
}

}  // namespace

bool write_encoded(output_encoding encoding, const char* utf8,
                   void (*write)(const char* bytes, std::size_t length)) {
    if (encoding != output_encoding::utf8)
        return convert_in_pieces(utf8, [write](const char* bytes, std::size_t n) {
            if (write != nullptr && n > 0) write(bytes, n);
        });
    const std::size_t length = std::strlen(utf8);
    if (write != nullptr && length > 0) write(utf8, length);
    return true;
}

int text_columns(output_encoding encoding, const char* utf8, int lamp_columns) {
    if (encoding != output_encoding::utf8) {
        const int length = cp932_columns(utf8);
        if (length >= 0) return length;
    }
    const char32_t lamp = first_code_point(lamp_glyph);
    int columns = 0;
    for (auto p = reinterpret_cast<const unsigned char*>(utf8); *p != '\0';)
        columns += code_point_columns(next_code_point(p), lamp, lamp_columns);
    return columns;
}

int text_columns(const text_form& form, const char* utf8) {
    if (form.measured_columns != nullptr) {
        const int measured = form.measured_columns(utf8);
        if (measured > 0) return measured;
    }
    return text_columns(form.encoding, utf8, form.lamp_columns);
}
