// The panel in each language: its start screen held to a file byte for byte
// in both encodings, the status line's layout in every translation, the
// locale's rule for which language, and the status line rewritten in place
// through a registration and an unlock in English.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "device/texts.h"
#include "device/translation.h"
#include "platform/text/languages.h"
#include "tests/scenario.h"

namespace {

std::string file_bytes(const std::string& name) {
    std::ifstream in(std::string(SAFE_SCREENS_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << "no " << name;
    return {std::istreambuf_iterator<char>(in), {}};
}

// Each test chooses its language outright, then leaves the choice to the
// platform again.
class language_scenario : public safe_scenario {
  protected:
    void SetUp() override {}
    void TearDown() override { choose_translation(nullptr); }
    void start_in(const char* language, output_encoding encoding) {
        choose_translation(translation_named(language));
        start(0, 0, encoding);
    }
};

struct screen_case {
    const char* language;
    output_encoding encoding;
    const char* file;
    friend void PrintTo(const screen_case& c, std::ostream* os) { *os << c.file; }
};

class start_screen : public language_scenario, public ::testing::WithParamInterface<screen_case> {};

// The files are the screens as a user sees them, written once from a run and
// read again by eye; the Japanese ones are the safe's own texts.
TEST_P(start_screen, is_the_language_s_text_byte_for_byte) {
    start_in(GetParam().language, GetParam().encoding);
    EXPECT_EQ(vp::output(), file_bytes(GetParam().file));
}

INSTANTIATE_TEST_SUITE_P(languages, start_screen,
                         ::testing::Values(screen_case{"ja", output_encoding::utf8, "ja.utf8.txt"},
                                           screen_case{"ja", output_encoding::cp932, "ja.cp932.txt"},
                                           screen_case{"en", output_encoding::utf8, "en.utf8.txt"},
                                           screen_case{"en", output_encoding::cp932, "en.cp932.txt"}),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             for (char& c : name)
                                 if (c == '.') c = '_';
                             return name;
                         });

// Every rewrite of the status line covers the last one only if each
// language's lamp texts are two columns and its lock texts six, however the
// terminal draws "●" and in either encoding; the panel pads a narrower text,
// and never cuts a wider one.
TEST(every_translation, keeps_the_status_line_s_columns_in_both_encodings) {
    for (int i = 0; i < translation_count(); ++i) {
        const translation& t = translation_at(i);
        SCOPED_TRACE(t.language);
        for (int lamp_columns : {1, 2}) {
            for (const char* lamp : {t.lamp_lit, t.lamp_dark}) {
                EXPECT_LE(text_columns(output_encoding::utf8, lamp, lamp_columns), lamp_text_columns) << lamp;
            }
        }
        for (const char* lock : {t.lock_closed, t.lock_open}) {
            EXPECT_EQ(text_columns(output_encoding::utf8, lock), lock_text_columns) << lock;
        }
        for (const char* text : {t.lamp_lit, t.lamp_dark}) {
            EXPECT_EQ(text_columns(output_encoding::cp932, text), lamp_text_columns) << text;
        }
        for (const char* text : {t.lock_closed, t.lock_open}) {
            EXPECT_EQ(text_columns(output_encoding::cp932, text), lock_text_columns) << text;
        }
        for (const char* text : {t.guide, t.heading, t.lamp_lit, t.lamp_dark, t.lock_closed, t.lock_open}) {
            char bytes[4096];
            EXPECT_GE(encode_text(output_encoding::cp932, text, bytes, sizeof bytes), 0) << text;
        }
        EXPECT_EQ(t.guide[0], '\n');
    }
}

// A translation is laid out for an 80-column terminal; the safe's own
// Japanese paragraphs are long lines the terminal wraps, as they always were.
TEST(every_translation, but_the_original_fits_its_guide_to_80_columns) {
    for (int i = 0; i < translation_count(); ++i) {
        const translation& t = translation_at(i);
        if (std::string(t.language) == "ja") continue;
        std::istringstream guide(t.guide);
        for (std::string line; std::getline(guide, line);) {
            EXPECT_LE(text_columns(output_encoding::utf8, line.c_str()), 80) << t.language << ": " << line;
        }
    }
}

TEST(english, is_plain_ascii_so_a_code_page_932_console_shows_it_as_it_is) {
    const translation& en = *translation_named("en");
    for (const char* text : {en.guide, en.heading, en.lamp_lit, en.lamp_dark, en.lock_closed, en.lock_open}) {
        for (const char* c = text; *c != '\0'; ++c) EXPECT_LT(static_cast<unsigned char>(*c), 0x80u) << text;
    }
}

struct locale_case {
    const char* name;
    std::map<std::string, std::string> environment;
    const char* language;  // what the panel shows
    friend void PrintTo(const locale_case& c, std::ostream* os) { *os << c.name; }
};

const std::map<std::string, std::string>* environment = nullptr;

const char* get(const char* name) {
    const auto found = environment->find(name);
    return found != environment->end() ? found->second.c_str() : nullptr;
}

class locale_rule : public ::testing::TestWithParam<locale_case> {};

// On a POSIX system a locale that names nothing is C.
TEST_P(locale_rule, chooses_the_panel_s_language_as_gettext_does) {
    environment = &GetParam().environment;
    char list[256];
    const char* wanted = environment_languages(get, list, sizeof list);
    EXPECT_STREQ(translation_for(wanted != nullptr ? wanted : "").language, GetParam().language);
}

INSTANTIATE_TEST_SUITE_P(
    environments, locale_rule,
    ::testing::Values(
        locale_case{"nothing_set", {}, "ja"},
        locale_case{"c", {{"LANG", "C"}}, "ja"},
        locale_case{"c_utf8", {{"LANG", "C.UTF-8"}}, "ja"},
        locale_case{"posix", {{"LC_ALL", "POSIX"}}, "ja"},
        locale_case{"japanese", {{"LANG", "ja_JP.UTF-8"}}, "ja"},
        locale_case{"shift_jis", {{"LANG", "ja_JP.SJIS"}}, "ja"},
        locale_case{"english", {{"LANG", "en_US.UTF-8"}}, "en"},
        locale_case{"british_with_a_modifier", {{"LANG", "en_GB.ISO-8859-15@euro"}}, "en"},
        locale_case{"language_alone", {{"LANG", "en"}}, "en"},
        locale_case{"upper_case", {{"LANG", "EN_US.UTF-8"}}, "en"},
        locale_case{"no_translation_is_english", {{"LANG", "fr_FR.UTF-8"}}, "en"},
        locale_case{"lc_all_first", {{"LC_ALL", "ja_JP.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}, {"LANG", "en_US.UTF-8"}}, "ja"},
        locale_case{"lc_messages_before_lang", {{"LC_MESSAGES", "en_GB.UTF-8"}, {"LANG", "ja_JP.UTF-8"}}, "en"},
        locale_case{"an_empty_one_is_unset", {{"LC_ALL", ""}, {"LANG", "en_US.UTF-8"}}, "en"},
        locale_case{"c_over_lang", {{"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}}, "ja"},
        locale_case{"language_list_first", {{"LANGUAGE", "fr:ja:en"}, {"LANG", "en_US.UTF-8"}}, "ja"},
        locale_case{"language_list_then_the_locale", {{"LANGUAGE", "fr:de"}, {"LANG", "ja_JP.UTF-8"}}, "ja"},
        locale_case{"language_list_with_regions", {{"LANGUAGE", "pt_BR:en_GB"}, {"LANG", "ja_JP.UTF-8"}}, "en"},
        locale_case{"language_list_ignored_in_c", {{"LANGUAGE", "en"}, {"LANG", "C.UTF-8"}}, "ja"},
        locale_case{"language_list_without_a_locale", {{"LANGUAGE", "en"}}, "ja"},
        locale_case{"empty_entries", {{"LANGUAGE", "::en:"}, {"LANG", "ja_JP"}}, "en"},
        locale_case{"too_long_naming_no_language", {{"LANG", std::string(300, 'x')}}, "en"},
        locale_case{"too_long_but_its_language", {{"LANG", "ja_JP." + std::string(300, 'x')}}, "ja"},
        locale_case{"too_long_in_the_list", {{"LANGUAGE", std::string(300, 'x') + ":ja"}, {"LANG", "en_US"}}, "ja"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(environment_languages, lists_language_then_the_locale_and_cuts_between_entries) {
    const std::map<std::string, std::string> env = {{"LANGUAGE", "fr:de"}, {"LANG", "en_US.UTF-8"}};
    environment = &env;
    char list[32];
    EXPECT_STREQ(environment_languages(get, list, sizeof list), "fr:de:en_US.UTF-8");
    char short_list[8];
    EXPECT_STREQ(environment_languages(get, short_list, sizeof short_list), "fr:de");
}

TEST_F(language_scenario, the_platform_s_languages_choose_where_nothing_was_chosen) {
    vp::settings s;
    s.languages = "de:en_GB";
    start_with(s);
    EXPECT_NE(vp::output().find("   Lamp    Lock\n"), std::string::npos);
}

// In English the status line is as wide as in Japanese and every redraw of
// a registration and an unlock is one of its four forms, ending in a
// carriage return that brings the next over it.
TEST_F(language_scenario, english_status_line_rewrites_in_place_through_a_registration_and_an_unlock) {
    start_in("en", output_encoding::utf8);
    const std::size_t after_start = vp::output().size();
    const vp::ms registered = register_by_taps(500, 1500, {3, 1, 2}, {3, 1, 2});
    run_until(registered + 2000);
    hold(registered + 2500, registered + 3500);
    tap_code(registered + 3500, {3, 1, 2});
    run_until(registered + 3500 + full_entry + 2000);
    EXPECT_EQ(last_shown().lock_closed, false) << "the unlock opened the safe";
    const std::string redraws = vp::output().substr(after_start);
    std::istringstream lines(redraws);
    int count = 0;
    for (std::string line; std::getline(lines, line, '\r'); ++count) {
        EXPECT_TRUE(line == "    ON    CLOSED" || line == "    --    CLOSED" || line == "    ON     OPEN " ||
                    line == "    --     OPEN ")
            << "[" << line << "]";
    }
    EXPECT_GT(count, 20);
    EXPECT_TRUE(redraws.ends_with('\r'));
}

}  // namespace
