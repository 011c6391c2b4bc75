// The serial console is written in UTF-8 only, so the firmware carries no
// tables for code page 932.

#include "platform/text/text_conversion.h"

int convert_from_utf8(const char*, std::size_t, char*, std::size_t) { return -1; }
