// The whole program in the user's language: the help and an error in each
// environment, --lang's forms, and the words of every language holding the
// same blanks as the English they translate.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/text/text_encoding.h"
#include "program/program_texts.h"
#include "tests/program_run.h"

namespace {

// Only the opening line of each help is pinned: the tests check that standard output starts with
// it, so the rest of the help can change freely.
constexpr char english_help[] = "Usage: safe [OPTION]...\n";
constexpr char japanese_help[] = "使い方: safe [オプション]...\n";
// The error cases compare the whole of standard error, newlines included, so any change to these
// words fails them.
constexpr char english_error[] = "safe: unknown option '--bogus'\nTry 'safe --help'.\n";
constexpr char japanese_error[] = "safe: 知らないオプションです '--bogus'\n'safe --help' を試してください。\n";

// One locale to run under: name titles the case through the suite's name generator and PrintTo,
// environment goes to run_program as its locale, and language is the one the output must be in.
struct environment_case {
    const char* name;
    std::vector<std::string> environment;
    const char* language;  // "ja" or "en"
    friend void PrintTo(const environment_case& c, std::ostream* os) { *os << c.name; }
};

class program_in : public ::testing::TestWithParam<environment_case> {};

TEST_P(program_in, speaks_the_panel_s_language) {
    // Anything but "ja" is taken as English here.
    const bool japanese = std::string(GetParam().language) == "ja";
    // run_program drops the tester's LC_ALL, LC_MESSAGES, LC_CTYPE, LANG and LANGUAGE first, so an
    // empty list really runs with no locale variable set.
    const program_run help = run_program(SAFE_BINARY, {"--help"}, "/dev/null", GetParam().environment);
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_TRUE(help.out.starts_with(japanese ? japanese_help : english_help)) << help.out;
    const program_run refused = run_program(SAFE_BINARY, {"--bogus"}, "/dev/null", GetParam().environment);
    // Status 2 is the refusal status, the same one an unaccepted --lang value expects below.
    EXPECT_EQ(refused.exit_status, 2);
    EXPECT_EQ(refused.err, japanese ? japanese_error : english_error);
}

// 300 characters: after "LANG=ja_JP." it must still choose Japanese, and alone it must give
// English, so the choice rests on the leading language however long the value.
const std::string long_name(300, 'x');

// The expected languages set the rules: no locale or a C locale gives Japanese; LC_ALL and
// LC_MESSAGES each outrank LANG; a language without a translation gives English; a LANGUAGE list
// comes before LANG, its first translated entry winning (de has none, so en), but not under a C
// locale.
INSTANTIATE_TEST_SUITE_P(
    environments, program_in,
    ::testing::Values(
        environment_case{"nothing_set", {}, "ja"},
        environment_case{"c", {"LANG=C"}, "ja"},
        environment_case{"japanese", {"LANG=ja_JP.UTF-8"}, "ja"},
        environment_case{"english", {"LANG=en_US.UTF-8"}, "en"},
        environment_case{"no_translation", {"LANG=fr_FR.UTF-8"}, "en"},
        environment_case{"a_long_lang_of_no_language", {"LANG=" + long_name}, "en"},
        environment_case{"a_long_japanese_lang", {"LANG=ja_JP." + long_name}, "ja"},
        environment_case{"lc_all_over_lang", {"LC_ALL=ja_JP.UTF-8", "LANG=en_US.UTF-8"}, "ja"},
        environment_case{"lc_messages_over_lang", {"LC_MESSAGES=en_GB.UTF-8", "LANG=ja_JP.UTF-8"}, "en"},
        environment_case{"c_over_lang", {"LC_ALL=C", "LANG=en_US.UTF-8"}, "ja"},
        environment_case{"language_list_first", {"LANGUAGE=de:en", "LANG=ja_JP.UTF-8"}, "en"},
        environment_case{"language_list_ignored_in_c", {"LANGUAGE=en", "LANG=C.UTF-8"}, "ja"}),
    [](const auto& info) { return std::string(info.param.name); });

struct lang_case {
    const char* typed;
    const char* language;  // nullptr: refused
    friend void PrintTo(const lang_case& c, std::ostream* os) { *os << c.typed; }
};

class lang_option : public ::testing::TestWithParam<lang_case> {};

// In an English locale: Japanese shows that --lang chose it.
TEST_P(lang_option, takes_a_language_as_a_tag_or_a_locale_s_name) {
    const program_run help = run_program(SAFE_BINARY, {"--lang", GetParam().typed, "--help"});
    // A refused value must print no help at all, exit with 2, and quote the value back exactly as
    // typed, the empty string included.
    if (GetParam().language == nullptr) {
        EXPECT_EQ(help.exit_status, 2);
        EXPECT_EQ(help.out, "");
        EXPECT_EQ(help.err, "safe: --lang takes a language built in (en, ja), not '" + std::string(GetParam().typed) +
                                "'\n");
        return;
    }
    EXPECT_EQ(help.exit_status, 0) << help.err;
    const bool japanese = std::string(GetParam().language) == "ja";
    EXPECT_TRUE(help.out.starts_with(japanese ? japanese_help : english_help)) << help.out;
}

// Accepted forms match without regard to case, by the language before any '_', '-' or '.', so a
// region, encoding or modifier is ignored; words, prefixes, other languages and colon lists are
// refused.
INSTANTIATE_TEST_SUITE_P(forms, lang_option,
                         ::testing::Values(lang_case{"ja", "ja"}, lang_case{"JA", "ja"}, lang_case{"en", "en"},
                                           lang_case{"EN", "en"}, lang_case{"en_US", "en"},
                                           lang_case{"en-GB", "en"}, lang_case{"ja_JP.UTF-8", "ja"},
                                           lang_case{"ja_JP.eucJP@x", "ja"}, lang_case{"fr", nullptr},
                                           lang_case{"english", nullptr}, lang_case{"e", nullptr},
                                           lang_case{"", nullptr}, lang_case{"ja:en", nullptr}),
                         [](const auto& info) {
                             // Test names allow only letters, digits and '_', so other characters
                             // become '_'; the index prefix keeps names unique and non-empty, e.g.
                             // "" at index 11 gives "11_" and "en-GB" at index 5 gives "5_en_GB".
                             std::string name = info.param.typed;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return std::to_string(info.index) + "_" + name;
                         });

// The help is laid out for an 80-column terminal in every language, a
// Japanese character two columns wide.
TEST(help, fits_80_columns_in_every_language) {
    for (const program_texts& each : program_texts_table) {
        // Each language's help comes from the real program through --lang, so the lines measured
        // are the ones actually printed.
        const program_run help = run_program(SAFE_BINARY, {"--lang", each.language, "--help"});
        ASSERT_EQ(help.exit_status, 0) << each.language;
        // getline strips each newline before measuring; the limit counts terminal columns, not the
        // bytes of the UTF-8 line.
        std::istringstream lines(help.out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(text_columns(output_encoding::utf8, line.c_str(), 2), 80) << each.language << ": " << line;
    }
}

// A word code page 932 lacks would leave a Shift-JIS terminal the English
// help and messages, silently.
TEST(every_language, has_its_words_in_code_page_932) {
    for (const program_texts& each : program_texts_table) {
        // The member pointers in program_text_fields pick each listed text of each language, and
        // any that write_encoded reports it cannot put in code page 932 is named with its
        // language.
        for (const char* program_texts::*text : program_text_fields) {
            EXPECT_TRUE(write_encoded(output_encoding::cp932, each.*text, nullptr)) << each.language << ": " << each.*text;
        }
    }
}

// The conversions of a printf format in order ("%s%s"), "%%" aside.
std::string conversions(const char* format) {
    // Keeps each conversion whole, with its flags, width, precision and length modifier, so
    // "%-5ld%%%s" gives "%-5ld%s" and a changed width also counts as a different blank.
    std::string found;
    for (const char* c = format; *c != '\0'; ++c) {
        if (*c != '%') continue;
        // "%%" prints a percent sign and takes no argument, so both characters are skipped.
        if (c[1] == '%') {
            ++c;
            continue;
        }
        found += '%';
        for (++c; *c != '\0' && std::string_view("diouxXeEfgGcspn").find(*c) == std::string_view::npos; ++c) found += *c;
        // A format ending inside a conversion, as "%-", keeps the unfinished "%-" and stops at the
        // terminator instead of reading past it.
        if (*c == '\0') break;
        found += *c;
    }
    return found;
}

// A translation that drops, adds or changes a blank would print the wrong
// word, or read past the arguments.
TEST(every_language, holds_the_blanks_of_the_english_in_the_same_order) {
    // English is chosen first so that program_text() returns its texts, the reference every
    // language, English included, is compared to.
    choose_program_texts("en");
    const program_texts& english = program_text();
    for (const program_texts& each : program_texts_table) {
        for (const char* program_texts::*text : program_text_fields) {
            // Equal strings mean the same number, order and kinds of arguments; a translation
            // turning "%s ... %d" into "%d ... %s" fails here.
            EXPECT_EQ(conversions(each.*text), conversions(english.*text)) << each.language << ": " << each.*text;
        }
    }
}

}  // namespace
