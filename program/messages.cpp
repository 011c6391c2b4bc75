#include "program/messages.h"

#include <cstdarg>
#include <cstdio>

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
    }
}
