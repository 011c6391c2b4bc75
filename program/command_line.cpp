// The command line, read in the GNU manner by plain C++ rather than by the C
// library's getopt_long: MSVC has none, and glibc's reorders argv and heeds
// POSIXLY_CORRECT, so the same words could mean something else elsewhere.

#include "program/command_line.h"

#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

namespace {

// The words not read yet: an option that needs a value may take the next one.
struct words {
    int count;
    char** argv;
    int next;
};

const char* take_word(words& rest) { return rest.next < rest.count ? rest.argv[rest.next++] : nullptr; }

// The option a long name names: the one spelt so, else the only one it begins.
// nullptr when it names none, or begins several (ambiguous), since guessing
// among them would surprise.
const program_option* named(std::span<const program_option> options, std::string_view typed,
                            bool& ambiguous) {
    ambiguous = false;
    if (typed.empty()) return nullptr;
    const program_option* begun = nullptr;
    int begun_count = 0;
    for (const program_option& option : options) {
        const std::string_view name = option.name;
        if (name == typed) return &option;
        if (name.starts_with(typed)) {
            begun = &option;
            ++begun_count;
        }
    }
    ambiguous = begun_count > 1;
    return begun_count == 1 ? begun : nullptr;
}

const program_option* lettered(std::span<const program_option> options, char letter) {
    for (const program_option& option : options)
        if (option.letter != 0 && option.letter == letter) return &option;
    return nullptr;
}

void ask(command_line& asked, const program_option& option, const char* value) {
    if (option.task > asked.task) asked.task = option.task;
    if (option.value != nullptr) asked.*option.value = value;
}

// A refusal carries nothing that was asked before it, so no caller can act on
// half a command line.
bool refuse(command_line& asked, command_line_fault fault, const char* word, char letter) {
    asked = command_line{};
    asked.task = program_task::refuse;
    asked.fault = fault;
    asked.offending_word = word;
    asked.offending_letter = letter;
    return false;
}

// "--name", "--name=value" or "--name value".
bool read_long(std::span<const program_option> options, const char* word, words& rest,
               command_line& asked) {
    const char* typed = word + 2;
    const char* equals = std::strchr(typed, '=');
    const std::string_view name =
        equals != nullptr ? std::string_view(typed, static_cast<std::size_t>(equals - typed)) : typed;
    bool ambiguous = false;
    const program_option* option = named(options, name, ambiguous);
    if (ambiguous) return refuse(asked, command_line_fault::ambiguous_option, word, 0);
    if (option == nullptr) return refuse(asked, command_line_fault::unknown_option, word, 0);

    const char* value = equals != nullptr ? equals + 1 : nullptr;
    if (option->value == nullptr) {
        if (value != nullptr)
            return refuse(asked, command_line_fault::option_takes_no_value, option->name, 0);
    } else if (value == nullptr && (value = take_word(rest)) == nullptr) {
        return refuse(asked, command_line_fault::option_needs_value, option->name, 0);
    }
    ask(asked, *option, value);
    return true;
}

// "-abc": letters bundled, the first that takes a value taking the rest of
// the word, or the next word when the rest is empty.
bool read_letters(std::span<const program_option> options, const char* word, words& rest,
                  command_line& asked) {
    for (const char* letter = word + 1; *letter != '\0'; ++letter) {
        const program_option* option = lettered(options, *letter);
        if (option == nullptr) return refuse(asked, command_line_fault::unknown_option, nullptr, *letter);
        if (option->value == nullptr) {
            ask(asked, *option, nullptr);
            continue;
        }
        const char* value = letter[1] != '\0' ? letter + 1 : take_word(rest);
        if (value == nullptr) return refuse(asked, command_line_fault::option_needs_value, option->name, 0);
        ask(asked, *option, value);
        return true;
    }
    return true;
}

}  // namespace

command_line read_command_line(std::span<const program_option> options, int argc, char* argv[]) {
    command_line asked;
    // An argument is refused only once every option has been read, wherever
    // it stands: a mistyped option is the likelier slip, and the one to name.
    const char* first_argument = nullptr;
    words rest{argc, argv, 1};
    for (const char* word; (word = take_word(rest)) != nullptr;) {
        if (std::strcmp(word, "--") == 0) {
            if (first_argument == nullptr) first_argument = take_word(rest);
            break;
        }
        const bool option = word[0] == '-' && word[1] != '\0';
        if (!option) {
            if (first_argument == nullptr) first_argument = word;
        } else if (word[1] == '-' ? !read_long(options, word, rest, asked)
                                  : !read_letters(options, word, rest, asked)) {
            return asked;
        }
    }
    if (first_argument != nullptr)
        refuse(asked, command_line_fault::unexpected_argument, first_argument, 0);
    return asked;
}

command_line read_command_line(int argc, char* argv[]) {
    return read_command_line(program_options, argc, argv);
}
