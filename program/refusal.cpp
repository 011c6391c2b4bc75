#include "program/refusal.h"

#include <string_view>

namespace {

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
    const std::string word = refused.offending_word != nullptr ? refused.offending_word : "";
    switch (refused.fault) {
        case command_line_fault::unknown_option:
            // A letter is named as GNU tools name it, so that "-h-" does not
            // read as the end of the options.
            if (refused.offending_letter != 0) return std::string("unknown option -- '") + refused.offending_letter + "'";
            return "unknown option '" + word + "'";
        case command_line_fault::ambiguous_option:
            return "option '" + word + "' is ambiguous; possibilities: " + candidates(word.c_str());
        case command_line_fault::option_takes_no_value:
            return "option '--" + word + "' takes no value";
        case command_line_fault::option_needs_value:
            return "option '--" + word + "' needs a value";
        case command_line_fault::unexpected_argument:
        case command_line_fault::none:
            break;
    }
    return "unexpected argument '" + word + "'";
}
