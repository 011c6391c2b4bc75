// The few C library functions the firmware's code calls, and nothing more:
// no C library is linked, so there is no heap, no stdio state and no locale
// in the image. Each keeps its standard contract, except snprintf, which
// knows only the conversions the panel's formats use.

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

extern "C" {

void* memcpy(void* __restrict to, const void* __restrict from, std::size_t n) {
    auto* t = static_cast<unsigned char*>(to);
    const auto* f = static_cast<const unsigned char*>(from);
    while (n-- > 0) *t++ = *f++;
    return to;
}

void* memmove(void* to, const void* from, std::size_t n) {
    auto* t = static_cast<unsigned char*>(to);
    const auto* f = static_cast<const unsigned char*>(from);
    if (t < f) {
        while (n-- > 0) *t++ = *f++;
    } else {
        while (n-- > 0) t[n] = f[n];
    }
    return to;
}

void* memset(void* to, int value, std::size_t n) {
    auto* t = static_cast<unsigned char*>(to);
    while (n-- > 0) *t++ = static_cast<unsigned char>(value);
    return to;
}

std::size_t strlen(const char* s) {
    std::size_t n = 0;
    while (s[n] != '\0') ++n;
    return n;
}

int strcmp(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

// "%s" and "%%" only: any other conversion is refused with -1, as an
// encoding error is, so that a format this cannot follow shows at once
// rather than printing something else. Otherwise as the standard's: the
// output is cut to capacity - 1 bytes and ended with a NUL, and the result
// is the length the whole output would have had.
int snprintf(char* __restrict out, std::size_t capacity, const char* __restrict format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::size_t length = 0;
    const auto emit = [&](char c) {
        if (length + 1 < capacity) out[length] = c;
        ++length;
    };
    bool refused = false;
    for (const char* f = format; *f != '\0' && !refused; ++f) {
        if (*f != '%') {
            emit(*f);
        } else if (f[1] == '%') {
            emit('%');
            ++f;
        } else if (f[1] == 's') {
            for (const char* s = va_arg(arguments, const char*); *s != '\0'; ++s) emit(*s);
            ++f;
        } else {
            refused = true;
        }
    }
    va_end(arguments);
    if (capacity > 0) out[length < capacity ? length : capacity - 1] = '\0';
    return refused ? -1 : static_cast<int>(length);
}

}  // extern "C"
