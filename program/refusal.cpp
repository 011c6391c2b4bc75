#include "program/refusal.h"

#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "program/program_texts.h"

namespace {

// The words of a refusal are the language's own, with argv's words in them.
[[gnu::format(printf, 1, 2)]] std::string formatted(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string out(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(out.data(), out.size() + 1, format, again);
    va_end(again);
    return out;
}

// The long names that the word typed ("--v", "--v=1") begins, in the order
// of the table, as "'--version' '--vcd'".
std::string candidates(const char* word) {
    std::string_view typed = std::string_view(word).substr(2);
    typed = typed.substr(0, typed.find('='));
    std::string out;
    for (const program_option& option : program_options) {
        if (!std::string_view(option.name).starts_with(typed)) continue;
        if (!out.empty()) out += ' ';
        out += std::string("'--") + option.name + "'";
    }
    return out;
}

}  // namespace

std::string refusal_text(const command_line& refused) {
    const program_texts& say = program_text();
    const char* word = refused.offending_word != nullptr ? refused.offending_word : "";
    switch (refused.fault) {
        case command_line_fault::unknown_option:
            // A letter is named as GNU tools name it, so that "-h-" does not
            // read as the end of the options.
            if (refused.offending_letter != 0) {
                const char letter[] = {refused.offending_letter, '\0'};
                return formatted(say.unknown_letter, letter);
            }
            return formatted(say.unknown_option, word);
        case command_line_fault::ambiguous_option:
            return formatted(say.ambiguous_option, word, candidates(word).c_str());
        case command_line_fault::option_takes_no_value:
            return formatted(say.takes_no_value, word);
        case command_line_fault::option_needs_value:
            return formatted(say.needs_value, word);
        case command_line_fault::unexpected_argument:
        case command_line_fault::none:
            break;
    }
    return formatted(say.unexpected_argument, word);
}
