// Arbitrary command lines through the parser and the refusal's wording.
//
// The bytes are split at NUL into words after the program's name. Every
// command line either asks for a task, with each value pointing into the
// word it came from, or is refused with a fault, a message naming what is
// wrong in the words typed, and nothing else asked; an ambiguous or unknown long
// option is told apart here by counting, without the parser's help, the
// names it begins. argv is left as it was.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "program/command_line.h"
#include "program/refusal.h"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

constexpr std::size_t most_words = 32;

// Whether p points into one of the words, or is null.
bool within_a_word(const char* p, const std::vector<std::string>& words) {
    if (p == nullptr) return true;
    for (const std::string& w : words)
        if (p >= w.data() && p <= w.data() + w.size()) return true;
    return false;
}

bool is_option_name(const char* p) {
    for (const program_option& option : program_options)
        if (p == option.name) return true;
    return false;
}

// How many long names the word ("--v", "--v=1") begins, or -1 when one is
// spelt in full.
int names_begun(const char* word) {
    std::string_view typed = std::string_view(word).substr(2);
    typed = typed.substr(0, typed.find('='));
    int begun = 0;
    for (const program_option& option : program_options) {
        if (typed == option.name) return -1;
        if (!typed.empty() && std::string_view(option.name).starts_with(typed)) ++begun;
    }
    return begun;
}

void check_refusal(const command_line& asked, const std::vector<std::string>& words) {
    check(asked.play_file == nullptr && asked.vcd_file == nullptr);
    const std::string said = refusal_text(asked);
    // The words are the user's own and quoted as typed, as GNU tools quote
    // them: a newline typed in one stays in the message.
    check(!said.empty());
    const char* word = asked.offending_word;
    switch (asked.fault) {
        case command_line_fault::unknown_option:
            if (asked.offending_letter != 0) {
                check(word == nullptr);
                break;
            }
            check(within_a_word(word, words) && word != nullptr && std::strncmp(word, "--", 2) == 0);
            check(names_begun(word) == 0);
            break;
        case command_line_fault::ambiguous_option:
            check(within_a_word(word, words) && word != nullptr && names_begun(word) >= 2);
            break;
        case command_line_fault::option_takes_no_value:
        case command_line_fault::option_needs_value:
            check(is_option_name(word));
            break;
        case command_line_fault::unexpected_argument:
            check(within_a_word(word, words) && word != nullptr);
            break;
        case command_line_fault::none:
            check(false);
    }
    if (word != nullptr) check(said.find(word) != std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> words{"safe"};
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (std::size_t start = 0; start <= bytes.size() && words.size() < most_words;) {
        const std::size_t end = std::min(bytes.find('\0', start), bytes.size());
        words.emplace_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    const std::vector<std::string> before = words;
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    const command_line asked = read_command_line(static_cast<int>(words.size()), argv.data());
    check(words == before);
    check((asked.task == program_task::refuse) == (asked.fault != command_line_fault::none));
    if (asked.task == program_task::refuse) {
        check_refusal(asked, words);
        return 0;
    }
    check(asked.offending_word == nullptr && asked.offending_letter == 0);
    check(within_a_word(asked.play_file, words) && within_a_word(asked.vcd_file, words));
    if (asked.task == program_task::play_scenario) check(asked.play_file != nullptr);
    return 0;
}
