// Which bytes the safe's texts become on this terminal, and how wide they
// are. Pure code; the one conversion that needs the system's tables is
// declared in text_conversion.h and each backend brings its own.
#pragma once

#include <cstddef>

enum class output_encoding { utf8, cp932 };

// The encoding for a locale's codeset (nl_langinfo(CODESET)): code page 932
// for every member of the Shift-JIS family, UTF-8 for everything else.
output_encoding encoding_for_codeset(const char* codeset);

// Converts UTF-8 text and ends it with a NUL. Returns the bytes written before
// the NUL, or -1 when the text does not fit or has no form in the encoding.
int encode_text(output_encoding encoding, const char* utf8, char* out, std::size_t capacity);

// Terminal columns of the text once encoded. In code page 932 a character
// takes as many columns as it has bytes. In UTF-8 East Asian wide and
// full-width characters take two, the lamp's glyph (platform.h) lamp_columns,
// and the rest
// one: the panel's texts hold nothing else (no combining or control
// characters but the line's own).
int text_columns(output_encoding encoding, const char* utf8, int lamp_columns = 1);
