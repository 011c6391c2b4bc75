// The conversion to the terminal's encoding where it is not UTF-8 (code page
// 932, or another of a locale's: EUC-JP, ISO-8859-1), which needs the
// system's own tables: iconv on POSIX, the Win32 conversion on Windows.
#pragma once

#include <cstddef>

// Converts length bytes of UTF-8 text to the encoding the backend chose (code
// page 932 on Windows) and ends them with a NUL. Returns the bytes written
// before the NUL, or -1 when the text does not fit or has a character the
// encoding lacks. Texts of up to 2,048
// characters, which the longest of the safe's (the guide, 590) fits in many
// times over.
int convert_from_utf8(const char* utf8, std::size_t length, char* out, std::size_t capacity);
