/*
 * Turns the program's messages, which are UTF-8, into the terminal's encoding and writes them to
 * standard output or standard error through the platform. say_error() formats a message and puts
 * the program's name before it. say_platform_fault() picks each fault's words in the chosen
 * language. The faults found at the end of a run are built by text_of() with the hand-made message
 * builder, so word_platform_fault() can word them inside a signal handler.
 */
#include "program/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/backend.h"
#include "program/program_texts.h"

namespace {

// UTF-8 until choose_message_encoding() sets it; say() and say_to_error() both read it.
output_encoding encoding = output_encoding::utf8;

void write_out(const char* bytes, std::size_t length) { platform_write_words(1, bytes, length); }
void write_error(const char* bytes, std::size_t length) { platform_write_words(2, bytes, length); }

constexpr std::size_t message_capacity = 512;
// A message names files, whose paths may be long.
constexpr std::size_t said_capacity = 8192;

// Builds a message by hand, since snprintf is not safe in a signal handler:
// the end of a run may be worded in one.
struct message {
    char* out;
    std::size_t capacity;
    std::size_t length = 0;

    // Copies at most capacity − 1 bytes and always ends with a terminator, cutting the text
    // without notice. For example, with capacity 4, "safe" leaves "saf". Capacity must be at least
    // 1.
    message& operator<<(const char* text) {
        for (; *text != '\0' && length + 1 < capacity; ++text) out[length++] = *text;
        out[length] = '\0';
        return *this;
    }
};

// The words for what happened to the dump by the end of a run, with the
// program's name and a line feed, as say_error() prints them.
const char* text_of(const platform_report& report, const char* path, char* out, std::size_t capacity) {
    // With no room even for the terminator, out is left untouched.
    if (capacity == 0) return out;
    out[0] = '\0';
    message m{out, capacity};
    m << program_name << ": " << path;
    // Only the three dump faults get the language's words; any other fault is worded by the system
    // alone.
    switch (report.fault) {
        case platform_fault::dump_cut_short:
            m << program_text().dump_cut_short << report.system_words;
            break;
        case platform_fault::dump_stalled:
            m << program_text().dump_stalled;
            break;
        case platform_fault::dump_has_gaps:
            m << program_text().dump_has_gaps;
            break;
        default:
            m << report.system_words;
            break;
    }
    m << "\n";
    return out;
}

}  // namespace

void choose_message_encoding(output_encoding chosen) { encoding = chosen; }

void say(const char* utf8) { write_encoded(encoding, utf8, write_out); }

void say_to_error(const char* utf8) { write_encoded(encoding, utf8, write_error); }

void say_error(const char* format, ...) {
    char text[said_capacity];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // The name and the line feed are plain ASCII and go out as they are; only the message itself
    // is re-encoded.
    std::fprintf(stderr, "%s: ", program_name);
    say_to_error(text);
    std::fputc('\n', stderr);
}

void say_platform_fault(const platform_report& report, const char* path) {
    const program_texts& say = program_text();
    const char* words = report.system_words;
    char text[said_capacity];
    switch (report.fault) {
        case platform_fault::none:
            break;
        case platform_fault::no_terminal:
            say_error("%s%s", say.no_terminal, words);
            break;
        case platform_fault::no_console:
            say_error("%s%s", say.no_console, words);
            break;
        case platform_fault::no_timer:
            say_error("%s%s", say.no_timer, words);
            break;
        case platform_fault::dump_not_writable:
            // The language's format takes the path as its argument, and the system's words follow
            // it.
            std::snprintf(text, sizeof text, say.dump_not_writable, path);
            say_error("%s%s", text, words);
            break;
        case platform_fault::dump_not_private:
            std::snprintf(text, sizeof text, say.dump_not_private, path);
            say_error("%s%s", text, words);
            break;
        case platform_fault::dump_not_recording:
            std::snprintf(text, sizeof text, say.dump_not_recording, path);
            say_error("%s%s", text, words);
            break;
        case platform_fault::dump_cut_short:
        case platform_fault::dump_stalled:
        case platform_fault::dump_has_gaps:
            // text_of() already holds "safe: ", the path and the line feed, so the text goes
            // straight out rather than through say_error().
            say_to_error(text_of(report, path, text, sizeof text));
            break;
    }
}

std::size_t word_platform_fault(const platform_report& report, const char* path, char* out,
                                std::size_t capacity) {
    // The length is taken from the text that was built, which may have been cut to fit capacity.
    text_of(report, path, out, capacity);
    return std::strlen(out);
}
