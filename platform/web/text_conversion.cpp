// A browser shows Unicode, so the page never writes code page 932, and it
// carries no conversion tables for it.

#include "platform/text/text_conversion.h"

int convert_from_utf8(const char*, std::size_t, char*, std::size_t) { return -1; }
