// The front panel: the start screen's bytes, the status line's redraws, and
// where the lamp and the lock fall under the header in either encoding.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "device/control.h"
#include "tests/japanese_texts.h"
#include "device/panel.h"
#include "tests/scenario.h"

namespace {

std::string cp932(const char* utf8) {
    char bytes[4096];
    const int n = encode_text(output_encoding::cp932, utf8, bytes, sizeof bytes);
    EXPECT_GE(n, 0) << utf8;
    return std::string(bytes, static_cast<std::size_t>(n < 0 ? 0 : n));
}

TEST_F(safe_scenario, start_screen_is_the_guide_the_header_and_the_status_line) {
    // In a UTF-8 terminal "●" is one column wide; it is padded to the two
    // columns of the layout. The start screen is not cleared first.
    const std::string expected = std::string(guide_text) + "\n\n  ランプ    鍵\n" +
                                 "    －     [閉] \r" + "    －    [ 開 ]\r";
    EXPECT_EQ(vp::output(), expected);
}

TEST_F(safe_scenario, start_screen_in_code_page_932_is_the_same_text_byte_for_byte) {
    start(0, 0, output_encoding::cp932);
    const std::string expected = cp932(guide_text) + cp932("\n\n  ランプ    鍵\n") +
                                 cp932("    －     [閉] \r") + cp932("    －    [ 開 ]\r");
    EXPECT_EQ(vp::output(), expected);
    EXPECT_EQ(vp::output().size(), 1123u + 17u + 17u + 17u);
}

TEST_F(safe_scenario, every_set_redraws_the_status_line_even_to_the_same_value) {
    const std::string before = vp::output();
    set_lamp_indicator(0);
    set_lamp_indicator(0);
    set_lock_indicator(0);
    unlock_safe();
    const std::string line = "    －    [ 開 ]\r";
    EXPECT_EQ(vp::output(), before + line + line + line + line);
}

TEST_F(safe_scenario, any_nonzero_value_is_lit_or_closed) {
    set_lamp_indicator(-7);
    set_lock_indicator(42);
    EXPECT_EQ(last_shown(), (vp::status{now(), lit, closed}));
    EXPECT_EQ(is_locked(), 0) << "the lock indicator is only shown";
    lock_safe();
    EXPECT_NE(is_locked(), 0);
    unlock_safe();
    EXPECT_EQ(is_locked(), 0);
    EXPECT_EQ(last_shown(), (vp::status{now(), lit, unlocked}));
}

// Columns of each character of a line as a terminal lays it out: in code page
// 932 a character is as wide as its bytes; in UTF-8, as the table of the
// panel's own characters below says (what terminals agree on: "●" one column
// where nobody measured it, the CJK and full-width forms two).
struct known_character {
    const char* utf8;
    char32_t code;
    int utf8_columns;
};
constexpr known_character panel_characters[] = {
    {"●", U'●', 1}, {"－", U'－', 2}, {"閉", U'閉', 2}, {"開", U'開', 2},
    {"ラ", U'ラ', 2}, {"ン", U'ン', 2}, {"プ", U'プ', 2}, {"鍵", U'鍵', 2},
};

std::u32string characters(output_encoding encoding, const std::string& bytes,
                          std::vector<int>& columns) {
    std::u32string chars;
    columns.clear();
    int column = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 1;
        if (encoding == output_encoding::cp932) {
            length = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC) ? 2 : 1;
        } else {
            length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        }
        const std::string one = bytes.substr(i, length);
        char32_t c = lead;
        int width = 1;
        for (const known_character& k : panel_characters) {
            if ((encoding == output_encoding::cp932 ? cp932(k.utf8) : std::string(k.utf8)) == one) {
                c = k.code;
                width = k.utf8_columns;
            }
        }
        EXPECT_TRUE(length == 1 || c != lead) << "a character the table lacks: " << one;
        chars.push_back(c);
        columns.push_back(column);
        column += encoding == output_encoding::cp932 ? static_cast<int>(length) : width;
        i += length;
    }
    columns.push_back(column);  // where the line ends
    return chars;
}

int column_of(output_encoding encoding, const std::string& line, char32_t c) {
    std::vector<int> columns;
    const std::u32string chars = characters(encoding, line, columns);
    const auto at = chars.find(c);
    return at == std::u32string::npos ? -1 : columns[at];
}

int width_of(output_encoding encoding, const std::string& line) {
    std::vector<int> columns;
    characters(encoding, line, columns);
    return columns.back();
}

class layout : public safe_scenario, public ::testing::WithParamInterface<output_encoding> {};

TEST_P(layout, puts_the_lamp_under_its_heading_and_the_lock_under_the_key) {
    const output_encoding encoding = GetParam();
    start(0, 0, encoding);
    const std::string& out = vp::output();
    const std::size_t header_end = out.rfind('\n');
    const std::size_t header_start = out.rfind('\n', header_end - 1) + 1;
    const std::string header = out.substr(header_start, header_end - header_start);
    EXPECT_EQ(column_of(encoding, header, U'ラ'), 2);
    EXPECT_EQ(column_of(encoding, header, U'プ'), 6);
    EXPECT_EQ(column_of(encoding, header, U'鍵'), 12);
    EXPECT_EQ(width_of(encoding, header), 14);

    // Each of the four states covers the previous line exactly.
    for (int lamp : {0, 1}) {
        for (int lock : {0, 1}) {
            set_lamp_indicator(lamp);
            set_lock_indicator(lock);
            const std::string& now_out = vp::output();
            const std::string line = now_out.substr(now_out.rfind('\r', now_out.size() - 2) + 1);
            SCOPED_TRACE(testing::Message() << "lamp " << lamp << " lock " << lock);
            EXPECT_EQ(column_of(encoding, line, lamp != 0 ? U'●' : U'－'), 4);
            EXPECT_EQ(column_of(encoding, line, lock != 0 ? U'閉' : U'開'), 12);
            EXPECT_EQ(width_of(encoding, line.substr(0, line.size() - 1)), 16);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(encodings, layout,
                         ::testing::Values(output_encoding::utf8, output_encoding::cp932),
                         [](const auto& info) {
                             return info.param == output_encoding::utf8 ? "utf8" : "cp932";
                         });

}  // namespace
