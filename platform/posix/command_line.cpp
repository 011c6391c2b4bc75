// The command line, read with the C library's getopt_long in the GNU manner:
// options and arguments in any order, short options bundled, long ones
// shortened to any prefix that names one option only.

#include "platform/command_line.h"

#include <getopt.h>

#include <cstddef>
#include <cstring>

namespace {

constexpr std::size_t option_count = sizeof program_options / sizeof program_options[0];

// getopt_long tells the options apart by a number: the letter where there is
// one, otherwise a number past every letter.
constexpr int first_long_only_value = 256;

constexpr int value_of(std::size_t index) {
    return program_options[index].letter != 0
               ? program_options[index].letter
               : first_long_only_value + static_cast<int>(index);
}

// The option getopt_long reported as value, or option_count for none.
std::size_t index_of(int value) {
    for (std::size_t i = 0; i < option_count; ++i)
        if (value_of(i) == value) return i;
    return option_count;
}

command_line refused(command_line_fault fault, const char* word, char letter) {
    command_line refusal;
    refusal.task = program_task::refuse;
    refusal.fault = fault;
    refusal.offending_word = word;
    refusal.offending_letter = letter;
    return refusal;
}

// getopt_long has failed on the option before optind. optopt holds the value
// of a known option given a value it does not take or given none it needs,
// the letter of an unknown short option, or 0 for an unknown long option.
command_line refused_option(int failure, char* argv[]) {
    const std::size_t known = index_of(optopt);
    if (failure == ':')
        return refused(command_line_fault::option_needs_value, program_options[known].name, 0);
    if (known < option_count)
        return refused(command_line_fault::option_takes_no_value, program_options[known].name, 0);
    if (optopt != 0)
        return refused(command_line_fault::unknown_option, nullptr, static_cast<char>(optopt));
    return refused(command_line_fault::unknown_option, argv[optind - 1], 0);
}

}  // namespace

command_line platform_read_command_line(int argc, char* argv[]) {
    // The leading ':' and opterr keep getopt_long from printing messages of
    // its own: the program says the same on every platform.
    char letters[1 + 2 * option_count + 1] = ":";
    struct option long_options[option_count + 1] = {};
    for (std::size_t i = 0; i < option_count; ++i) {
        const bool takes_value = program_options[i].value != nullptr;
        long_options[i] = {program_options[i].name, takes_value ? required_argument : no_argument,
                           nullptr, value_of(i)};
        if (program_options[i].letter != 0) {
            const char letter[] = {program_options[i].letter, takes_value ? ':' : '\0', '\0'};
            std::strcat(letters, letter);
        }
    }
    opterr = 0;
    // Zero starts getopt_long afresh (in glibc, musl and the BSDs), whatever
    // an earlier call left in its state.
    optind = 0;

    command_line asked;
    for (int value; (value = getopt_long(argc, argv, letters, long_options, nullptr)) != -1;) {
        const std::size_t index = index_of(value);
        if (index == option_count) return refused_option(value, argv);
        if (program_options[index].task > asked.task) asked.task = program_options[index].task;
        if (program_options[index].value != nullptr) asked.*program_options[index].value = optarg;
    }
    if (optind < argc) return refused(command_line_fault::unexpected_argument, argv[optind], 0);
    return asked;
}
