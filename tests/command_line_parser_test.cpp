// The command line's parser as pure code: words in, what they ask for out.
// The program's own options first, then a table with what they lack today (a
// letter that takes a value, a full name that begins a longer one), so that
// an option added later is read as GNU tools read it.

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "program/command_line.h"

namespace {

using enum program_task;
using enum command_line_fault;

// Expected result of one read. The defaults describe a clean run: run_safe, no files, no fault.
// The task is compared only when fault is none, since any fault must give refuse.
struct parse_case {
    const char* name;
    std::vector<std::string> words;  // after the program's name
    program_task task = run_safe;    // a fault makes it refuse
    const char* play = nullptr;
    const char* vcd = nullptr;
    command_line_fault fault = none;
    const char* word = nullptr;
    char letter = 0;
    friend void PrintTo(const parse_case& c, std::ostream* os) { *os << c.name; }
};

// Turns a char pointer into comparable text, so a null pointer and an empty string differ and
// EXPECT_EQ compares contents, not addresses.
std::string shown(const char* text) {
    return text != nullptr ? '"' + std::string(text) + '"' : std::string("nullptr");
}

// Reads the case's words as argv, and checks that argv is left as it was: a
// parser that reordered it, as glibc's getopt_long does, would surprise
// whoever reads argv after it.
void expect_read_as(std::span<const program_option> options, const parse_case& c) {
    // argv[0] is "safe", the words follow, and a null ends it as in main's argv; the pointers
    // point into texts, which must outlive the parse.
    std::vector<std::string> texts{"safe"};
    texts.insert(texts.end(), c.words.begin(), c.words.end());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    const std::vector<char*> before = argv;

    // argc counts texts only, leaving out the closing null.
    const command_line asked = read_command_line(options, static_cast<int>(texts.size()), argv.data());
    EXPECT_EQ(asked.task, c.fault == none ? c.task : refuse);
    EXPECT_EQ(shown(asked.play_file), shown(c.play));
    EXPECT_EQ(shown(asked.vcd_file), shown(c.vcd));
    EXPECT_EQ(asked.fault, c.fault);
    EXPECT_EQ(shown(asked.offending_word), shown(c.word));
    EXPECT_EQ(asked.offending_letter, c.letter);

    // Comparing the pointer vector catches reordering; comparing each text with its word catches
    // writing into the strings, such as cutting one at '='.
    EXPECT_EQ(argv, before);
    for (std::size_t i = 1; i < texts.size(); ++i) EXPECT_EQ(texts[i], c.words[i - 1]);
}

auto case_name = [](const auto& info) { return std::string(info.param.name); };

class program_command_line : public ::testing::TestWithParam<parse_case> {};

// These cases run against the program's own option table.
TEST_P(program_command_line, reads_as_gnu_tools_do) {
    expect_read_as(program_options, GetParam());
}

// A prefix resolves when only one name begins with it: --h is help, and --ve is version, since
// only version has e after v. A value after a name is taken verbatim, even --help, -, -- or empty,
// and a later value replaces an earlier one. --vcd alone keeps run_safe. Help outranks version in
// either order, and both outrank play while the play file is still recorded.
INSTANTIATE_TEST_SUITE_P(
    asks, program_command_line,
    ::testing::Values(
        parse_case{.name = "nothing", .words = {}},
        parse_case{.name = "help", .words = {"--help"}, .task = show_help},
        parse_case{.name = "help_letter", .words = {"-h"}, .task = show_help},
        parse_case{.name = "help_shortest_prefix", .words = {"--h"}, .task = show_help},
        parse_case{.name = "version", .words = {"--version"}, .task = show_version},
        parse_case{.name = "version_prefix_past_vcd", .words = {"--ve"}, .task = show_version},
        parse_case{.name = "play_next_word", .words = {"--play", "a.scenario"},
                   .task = play_scenario, .play = "a.scenario"},
        parse_case{.name = "play_after_equals", .words = {"--play=a.scenario"},
                   .task = play_scenario, .play = "a.scenario"},
        parse_case{.name = "play_prefix", .words = {"--p", "a"}, .task = play_scenario, .play = "a"},
        parse_case{.name = "dump_runs_the_safe", .words = {"--vcd=run.vcd"}, .vcd = "run.vcd"},
        parse_case{.name = "dump_prefix", .words = {"--vc", "run.vcd"}, .vcd = "run.vcd"},
        parse_case{.name = "play_with_a_dump", .words = {"--vcd", "d.vcd", "--play", "s"},
                   .task = play_scenario, .play = "s", .vcd = "d.vcd"},
        parse_case{.name = "last_value_counts", .words = {"--play", "a", "--play=b"},
                   .task = play_scenario, .play = "b"},
        parse_case{.name = "value_may_look_like_an_option", .words = {"--play", "--help"},
                   .task = play_scenario, .play = "--help"},
        parse_case{.name = "dash_value_is_standard_input", .words = {"--play", "-"},
                   .task = play_scenario, .play = "-"},
        parse_case{.name = "value_may_be_the_end_of_options", .words = {"--vcd", "--"}, .vcd = "--"},
        parse_case{.name = "empty_value_after_equals", .words = {"--play="},
                   .task = play_scenario, .play = ""},
        parse_case{.name = "equals_inside_a_value", .words = {"--vcd=a=b"}, .vcd = "a=b"},
        parse_case{.name = "end_of_options_alone", .words = {"--"}},
        parse_case{.name = "help_beats_version", .words = {"--version", "--help"}, .task = show_help},
        parse_case{.name = "help_letter_beats_a_later_version", .words = {"-h", "--version"},
                   .task = show_help},
        parse_case{.name = "help_beats_play", .words = {"--play", "s", "--help"}, .task = show_help,
                   .play = "s"},
        parse_case{.name = "version_beats_play", .words = {"--play=s", "--version"},
                   .task = show_version, .play = "s"}),
    case_name);

// For unknown and ambiguous names the fault keeps the whole word, value included; for a value
// fault it keeps the full option name, so --he= reports help; an unknown letter keeps only the
// letter. A faulty option, even a later one, beats an earlier argument, and among option faults
// the first wins. After -- every word is an argument, so open, coming first, wins over --bogus.
INSTANTIATE_TEST_SUITE_P(
    refusals, program_command_line,
    ::testing::Values(
        parse_case{.name = "unknown_name", .words = {"--bogus"}, .fault = unknown_option,
                   .word = "--bogus"},
        parse_case{.name = "unknown_name_with_a_value", .words = {"--bogus=1"},
                   .fault = unknown_option, .word = "--bogus=1"},
        parse_case{.name = "prefix_of_two_names", .words = {"--v"}, .fault = ambiguous_option,
                   .word = "--v"},
        parse_case{.name = "prefix_of_two_names_with_a_value", .words = {"--v=1"},
                   .fault = ambiguous_option, .word = "--v=1"},
        parse_case{.name = "name_longer_than_the_option", .words = {"--helpme"},
                   .fault = unknown_option, .word = "--helpme"},
        parse_case{.name = "names_keep_their_case", .words = {"--HELP"}, .fault = unknown_option,
                   .word = "--HELP"},
        parse_case{.name = "empty_name", .words = {"--=x"}, .fault = unknown_option, .word = "--=x"},
        parse_case{.name = "three_dashes", .words = {"---help"}, .fault = unknown_option,
                   .word = "---help"},
        parse_case{.name = "unknown_letter", .words = {"-x"}, .fault = unknown_option, .letter = 'x'},
        parse_case{.name = "unknown_letter_after_help", .words = {"-hx"}, .fault = unknown_option,
                   .letter = 'x'},
        parse_case{.name = "dash_bundled_after_a_letter", .words = {"-h-"},
                   .fault = unknown_option, .letter = '-'},
        parse_case{.name = "equals_after_a_letter", .words = {"-h=1"}, .fault = unknown_option,
                   .letter = '='},
        parse_case{.name = "value_for_help", .words = {"--help=yes"},
                   .fault = option_takes_no_value, .word = "help"},
        parse_case{.name = "empty_value_for_a_help_prefix", .words = {"--he="},
                   .fault = option_takes_no_value, .word = "help"},
        parse_case{.name = "value_for_version", .words = {"--vers=1"},
                   .fault = option_takes_no_value, .word = "version"},
        parse_case{.name = "play_without_a_value", .words = {"--play"},
                   .fault = option_needs_value, .word = "play"},
        parse_case{.name = "play_prefix_without_a_value", .words = {"--pl"},
                   .fault = option_needs_value, .word = "play"},
        parse_case{.name = "dump_without_a_value_after_play", .words = {"--play=s", "--vcd"},
                   .fault = option_needs_value, .word = "vcd"},
        parse_case{.name = "argument", .words = {"open"}, .fault = unexpected_argument,
                   .word = "open"},
        parse_case{.name = "argument_before_help", .words = {"open", "--help"},
                   .fault = unexpected_argument, .word = "open"},
        parse_case{.name = "first_of_two_arguments", .words = {"open", "close"},
                   .fault = unexpected_argument, .word = "open"},
        parse_case{.name = "lone_dash", .words = {"-"}, .fault = unexpected_argument, .word = "-"},
        parse_case{.name = "empty_word", .words = {""}, .fault = unexpected_argument, .word = ""},
        parse_case{.name = "option_after_the_end_of_options", .words = {"--", "--help"},
                   .fault = unexpected_argument, .word = "--help"},
        parse_case{.name = "second_end_of_options", .words = {"--", "--"},
                   .fault = unexpected_argument, .word = "--"},
        parse_case{.name = "argument_after_a_value", .words = {"--play", "s", "extra"},
                   .fault = unexpected_argument, .word = "extra"},
        parse_case{.name = "refusal_beats_help", .words = {"--help", "--bogus"},
                   .fault = unknown_option, .word = "--bogus"},
        parse_case{.name = "faulty_option_beats_an_earlier_argument", .words = {"open", "--bogus"},
                   .fault = unknown_option, .word = "--bogus"},
        parse_case{.name = "missing_value_beats_an_earlier_argument", .words = {"open", "--play"},
                   .fault = option_needs_value, .word = "play"},
        parse_case{.name = "first_faulty_name_wins", .words = {"--bogus", "-x"},
                   .fault = unknown_option, .word = "--bogus"},
        parse_case{.name = "first_faulty_letter_wins", .words = {"-x", "--play"},
                   .fault = unknown_option, .letter = 'x'},
        parse_case{.name = "argument_before_the_end_of_options_wins",
                   .words = {"open", "--", "--bogus"}, .fault = unexpected_argument,
                   .word = "open"}),
    case_name);

// What the program's options do not have yet.
constexpr program_option other_options[] = {
    {"help", 'h', show_help, &program_texts::option_help},
    {"play", 'p', play_scenario, &program_texts::option_play, &command_line::play_file, "FILE"},
    {"play-log", 0, run_safe, &program_texts::option_vcd, &command_line::vcd_file, "FILE"},
};

// other_options gives play the letter p and adds play-log, whose name begins with play and whose
// value lands in vcd_file.
class other_command_line : public ::testing::TestWithParam<parse_case> {};

TEST_P(other_command_line, reads_as_gnu_tools_do) {
    expect_read_as(other_options, GetParam());
}

// A letter's value is the rest of its word, = included, or else the next word, even one that looks
// like an option; in -hps, h is read, then p takes s. An exact --play beats play-log, --pla
// matches both and is ambiguous, and --play- matches only play-log, so it sets the dump file and
// the task stays run_safe.
INSTANTIATE_TEST_SUITE_P(
    cases, other_command_line,
    ::testing::Values(
        parse_case{.name = "letter_value_next_word", .words = {"-p", "s"}, .task = play_scenario,
                   .play = "s"},
        parse_case{.name = "letter_value_rest_of_word", .words = {"-ps"}, .task = play_scenario,
                   .play = "s"},
        parse_case{.name = "letter_value_keeps_an_equals", .words = {"-p=s"},
                   .task = play_scenario, .play = "=s"},
        parse_case{.name = "bundled_letters_then_value", .words = {"-hps"}, .task = show_help,
                   .play = "s"},
        parse_case{.name = "bundled_letters_then_next_word", .words = {"-hp", "s"},
                   .task = show_help, .play = "s"},
        parse_case{.name = "value_after_a_letter_may_look_like_one", .words = {"-p", "-h"},
                   .task = play_scenario, .play = "-h"},
        parse_case{.name = "letter_without_a_value", .words = {"-p"}, .fault = option_needs_value,
                   .word = "play"},
        parse_case{.name = "bundled_letter_without_a_value", .words = {"-hp"},
                   .fault = option_needs_value, .word = "play"},
        parse_case{.name = "full_name_beats_a_longer_one", .words = {"--play", "s"},
                   .task = play_scenario, .play = "s"},
        parse_case{.name = "prefix_of_both", .words = {"--pla", "s"}, .fault = ambiguous_option,
                   .word = "--pla"},
        parse_case{.name = "prefix_of_the_longer_only", .words = {"--play-", "d"}, .vcd = "d"}),
    case_name);

// execve may start a program with no argv[0] at all.
TEST(command_line_parser, reads_a_command_line_without_the_program_name) {
    // With argc 0 the only entry is the closing null; the two-argument overload must still give
    // run_safe and no fault.
    char* argv[] = {nullptr};
    const command_line asked = read_command_line(0, argv);
    EXPECT_EQ(asked.task, run_safe);
    EXPECT_EQ(asked.fault, none);
}

}  // namespace
