// Which bytes the safe's texts become on this terminal, and how wide they
// are. Pure code; the one conversion that needs the system's tables is
// declared in text_conversion.h and each backend brings its own.
#pragma once

#include <cstddef>

// UTF-8; code page 932 for the whole Shift-JIS family; or another codeset of
// the locale's (EUC-JP, ISO-8859-1...), converted by the system, in which,
// as in code page 932, each character takes as many columns as bytes: the
// double-byte CJK encodings draw a two-byte character two columns wide.
enum class output_encoding { utf8, cp932, locale_codeset };

// The lamp's lit glyph, "●", is the one character of the panel whose width
// terminals disagree on (East Asian Ambiguous): one column in most, two in
// CJK setups. The platform measures it where it can.
inline constexpr char lamp_glyph[] = "\u25CF";

// The form a backend's output takes the texts in: what a backend says of its
// terminal, and all the panel needs to lay the texts out for it.
struct text_form {
    output_encoding encoding = output_encoding::utf8;
    // Columns of the lamp's glyph in UTF-8 (in code page 932 it is two, as
    // every character of two bytes).
    int lamp_columns = 1;
    // Set by a backend whose terminal says how wide it draws a text (a
    // Windows console, which disagrees with the tables on CJK characters):
    // the columns it drew the UTF-8 text in, or 0 when it does not say.
    int (*measured_columns)(const char* utf8) = nullptr;
};

// The encoding for a locale's codeset (nl_langinfo(CODESET)): code page 932
// for every member of the Shift-JIS family; UTF-8 for UTF-8, for ASCII (the
// C locale's, where a terminal is UTF-8 nearly always) and where none is
// named; the locale's own codeset for everything else.
output_encoding encoding_for_codeset(const char* codeset);

// Converts UTF-8 text and ends it with a NUL (every encoding but UTF-8
// through convert_from_utf8(), platform/text/text_conversion.h). Returns the bytes written before
// the NUL, or -1 when the text does not fit or has no form in the encoding.
int encode_text(output_encoding encoding, const char* utf8, char* out, std::size_t capacity);

// Hands the UTF-8 text to write in the encoding, in pieces that end between
// characters: UTF-8 as it is, in one piece, and code page 932 through a
// small buffer, so that no text needs room of its own. False, having written
// the pieces before it, at a character the encoding lacks; write may be
// nullptr to check a text without writing it.
bool write_encoded(output_encoding encoding, const char* utf8,
                   void (*write)(const char* bytes, std::size_t length));

// Terminal columns of the text once encoded. In code page 932 a character
// takes as many columns as it has bytes. In UTF-8 East Asian wide and
// full-width characters take two, the lamp's glyph lamp_columns, and the
// rest one: the panel's texts hold nothing else (no combining or control
// characters but the line's own).
int text_columns(output_encoding encoding, const char* utf8, int lamp_columns = 1);

// The same in a backend's form: what its terminal measured, where it did,
// and otherwise what the tables above say.
int text_columns(const text_form& form, const char* utf8);
