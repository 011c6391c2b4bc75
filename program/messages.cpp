#include "program/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t message_capacity = 512;

// Builds a message by hand, since snprintf is not safe in a signal handler:
// the end of a run may be worded in one.
struct message {
    char* out;
    std::size_t capacity;
    std::size_t length = 0;

    message& operator<<(const char* text) {
        for (; *text != '\0' && length + 1 < capacity; ++text) out[length++] = *text;
        out[length] = '\0';
        return *this;
    }
};

// The words for what happened to the dump by the end of a run, with the
// program's name and a line feed, as say_error() prints them.
const char* text_of(const platform_report& report, const char* path, char* out, std::size_t capacity) {
    if (capacity == 0) return out;
    out[0] = '\0';
    message m{out, capacity};
    m << program_name << ": " << path;
    switch (report.fault) {
        case platform_fault::dump_cut_short:
            m << " is cut short: a write failed" << report.system_words;
            break;
        case platform_fault::dump_stalled:
            m << " is cut short: the file took nothing more in time";
            break;
        case platform_fault::dump_has_gaps:
            m << " has gaps: the file fell behind and changes were lost";
            break;
        default:
            m << report.system_words;
            break;
    }
    m << "\n";
    return out;
}

}  // namespace

void say_error(const char* format, ...) {
    std::fprintf(stderr, "%s: ", program_name);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
}

void say_platform_fault(const platform_report& report, const char* path) {
    const char* words = report.system_words;
    switch (report.fault) {
        case platform_fault::none:
            break;
        case platform_fault::no_terminal:
            say_error("needs a terminal to read the button from: /dev/tty%s", words);
            break;
        case platform_fault::no_console:
            say_error("needs a console to read the button from%s", words);
            break;
        case platform_fault::no_timer:
            say_error("cannot create a timer%s", words);
            break;
        case platform_fault::dump_not_writable:
            say_error("cannot write %s%s", path, words);
            break;
        case platform_fault::dump_not_private:
            say_error("cannot make %s private%s", path, words);
            break;
        case platform_fault::dump_not_recording:
            say_error("cannot record into %s%s", path, words);
            break;
        case platform_fault::dump_cut_short:
        case platform_fault::dump_stalled:
        case platform_fault::dump_has_gaps: {
            char text[message_capacity];
            std::fputs(text_of(report, path, text, sizeof text), stderr);
            break;
        }
    }
}

std::size_t word_platform_fault(const platform_report& report, const char* path, char* out,
                                std::size_t capacity) {
    text_of(report, path, out, capacity);
    return std::strlen(out);
}
