#include "platform/text/text_conversion.h"

#include <iconv.h>

int convert_to_cp932(const char* utf8, std::size_t length, char* out, std::size_t capacity) {
    if (capacity == 0) return -1;
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return -1;
    char* in = const_cast<char*>(utf8);
    std::size_t in_left = length;
    char* next = out;
    std::size_t out_left = capacity - 1;
    const std::size_t done = iconv(cd, &in, &in_left, &next, &out_left);
    iconv_close(cd);
    if (done == static_cast<std::size_t>(-1) || in_left != 0) return -1;
    *next = '\0';
    return static_cast<int>(next - out);
}
