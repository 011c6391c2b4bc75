// The texts in code page 932, and which locales get it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "tests/japanese_texts.h"
#include "platform/text/text_encoding.h"

namespace {

// Encodes into a 2048-byte buffer, which is large enough for the guide's 1123 bytes, and returns
// encode_text's count of bytes written, or -1 when the text does not fit.
int cp932_bytes(const char* utf8) {
    char bytes[2048];
    return encode_text(output_encoding::cp932, utf8, bytes, sizeof bytes);
}

// One text from japanese_texts.h with the byte length it must have in code page 932; name labels
// the test instance.
struct text_case {
    const char* name;
    const char* text;
    int bytes;
    // Prints only the name, so a failing instance is reported by its label rather than by raw text
    // bytes.
    friend void PrintTo(const text_case& c, std::ostream* os) { *os << c.name; }
};

class cp932_text : public ::testing::TestWithParam<text_case> {};

TEST_P(cp932_text, has_the_size_of_the_table) {
    EXPECT_EQ(cp932_bytes(GetParam().text), GetParam().bytes);
}

// gtest requires each instance name to be unique and made of letters, digits and underscores, so
// every case's name is written that way.
INSTANTIATE_TEST_SUITE_P(
    texts, cp932_text,
    ::testing::Values(text_case{"status_gap", status_gap, 4},
                      text_case{"status_end", status_end, 1},
                      text_case{"lamp_lit", lamp_lit_text, 2},
                      text_case{"lamp_dark", lamp_dark_text, 2},
                      text_case{"lock_closed", lock_closed_text, 6},
                      text_case{"lock_open", lock_open_text, 6},
                      text_case{"start_screen_heading", start_screen_heading, 17},
                      text_case{"guide", guide_text, 1123}),
    [](const auto& info) { return std::string(info.param.name); });

// 590 counts every UTF-8 character, line feeds included: the loop counts only the bytes that start
// a character and skips continuation bytes of the form 10xxxxxx. There are 9 line feeds in all;
// the first sits at the front and none is at the end.
TEST(guide, is_ten_lines_of_590_characters_between_a_leading_line_feed_and_no_trailing_one) {
    const std::string guide = guide_text;
    int characters = 0;
    for (unsigned char c : guide)
        if ((c & 0xC0u) != 0x80u) ++characters;
    EXPECT_EQ(characters, 590);
    EXPECT_EQ(guide.front(), '\n');
    EXPECT_NE(guide.back(), '\n');
    EXPECT_EQ(std::count(guide.begin(), guide.end(), '\n'), 9);
}

TEST(encode_text, writes_the_fullwidth_hyphen_minus_that_plain_shift_jis_lacks) {
    char bytes[8];
    // ASSERT ends the test if the length is wrong, so only bytes that encode_text actually wrote
    // are compared below.
    ASSERT_EQ(encode_text(output_encoding::cp932, "－", bytes, sizeof bytes), 2);
    EXPECT_EQ(std::string(bytes, 2), "\x81\x7C");
}

// " [閉] " takes 6 bytes in code page 932 and 7 in UTF-8 (1+1+3+1+1), so neither fits in 4 bytes
// and both give -1. "abc" takes 3 bytes, so it fits.
TEST(encode_text, refuses_a_text_that_does_not_fit) {
    char bytes[4];
    EXPECT_EQ(encode_text(output_encoding::cp932, " [閉] ", bytes, sizeof bytes), -1);
    EXPECT_EQ(encode_text(output_encoding::utf8, " [閉] ", bytes, sizeof bytes), -1);
    EXPECT_EQ(encode_text(output_encoding::utf8, "abc", bytes, sizeof bytes), 3);
}

// In UTF-8, "[ 開 ]" is four narrow characters plus one wide one, 4+2=6. "  ランプ    鍵" is 2 spaces,
// 3 wide katakana (6), 4 spaces and a wide 鍵 (2), giving 14. U+303F counts 1 between two wide
// characters, so 2+1+2=5. The third argument widens "●" only in UTF-8; in code page 932 the column
// count is the byte count, so it stays 2.
TEST(text_columns, counts_east_asian_width_in_utf8_and_bytes_in_code_page_932) {
    EXPECT_EQ(text_columns(output_encoding::utf8, "●"), 1);
    EXPECT_EQ(text_columns(output_encoding::utf8, "●", 2), 2);
    EXPECT_EQ(text_columns(output_encoding::utf8, "－"), 2);
    EXPECT_EQ(text_columns(output_encoding::utf8, "[ 開 ]"), 6);
    EXPECT_EQ(text_columns(output_encoding::utf8, "  ランプ    鍵"), 14);
    EXPECT_EQ(text_columns(output_encoding::utf8, "\u3000\u303F\U00020000"), 5);
    EXPECT_EQ(text_columns(output_encoding::cp932, "●"), 2);
    EXPECT_EQ(text_columns(output_encoding::cp932, "●", 1), 2);
    EXPECT_EQ(text_columns(output_encoding::cp932, " [閉] "), 6);
}

// The widths a console said it drew a text in, and where it said nothing.
int measured_by_console(const char* utf8) {
    // A result of 0 stands for "the console reported nothing", which makes text_columns fall back
    // to its tables.
    return std::string(utf8) == "[ 開 ]" ? 5 : std::string(utf8) == "●" ? 2 : 0;
}

// A default text_form is UTF-8 with "●" one column wide; lamp_columns and cp932 each make it 2. A
// nonzero measurement beats the table, giving 5 rather than 6 for "[ 开 ]".
TEST(text_columns, takes_what_the_terminal_measured_over_the_tables) {
    EXPECT_EQ(text_columns(text_form{}, "●"), 1);
    EXPECT_EQ(text_columns(text_form{.lamp_columns = 2}, "●"), 2);
    EXPECT_EQ(text_columns(text_form{.encoding = output_encoding::cp932}, "●"), 2);
    const text_form console{.measured_columns = measured_by_console};
    EXPECT_EQ(text_columns(console, "[ 開 ]"), 5);
    EXPECT_EQ(text_columns(console, "●"), 2);
    EXPECT_EQ(text_columns(console, " [閉] "), 6) << "nothing measured: the tables";
}

// What write_encoded() hands its writer, piece by piece.
std::vector<std::string> pieces;
// pieces lives across tests, so every test that uses this writer clears it first.
void keep_piece(const char* bytes, std::size_t length) { pieces.emplace_back(bytes, length); }

std::string joined() {
    std::string all;
    for (const std::string& piece : pieces) all += piece;
    return all;
}

// The empty text calls the writer zero times and still counts as success.
TEST(write_encoded, hands_utf8_over_as_it_is_in_one_piece) {
    pieces.clear();
    EXPECT_TRUE(write_encoded(output_encoding::utf8, guide_text, keep_piece));
    EXPECT_EQ(pieces, std::vector<std::string>{guide_text});
    pieces.clear();
    EXPECT_TRUE(write_encoded(output_encoding::utf8, "", keep_piece));
    EXPECT_TRUE(pieces.empty());
}

// The guide is far longer than the buffer, so its pieces are cut inside it;
// each must be cut between two characters to come out as the whole text's
// conversion does.
TEST(write_encoded, converts_a_long_text_in_small_pieces_to_the_bytes_of_the_whole) {
    // The guide's 1123 bytes in pieces of at most 128 bytes need at least 9 pieces, well over the
    // 4 required here.
    pieces.clear();
    ASSERT_TRUE(write_encoded(output_encoding::cp932, guide_text, keep_piece));
    char whole[2048];
    const int length = encode_text(output_encoding::cp932, guide_text, whole, sizeof whole);
    ASSERT_EQ(length, 1123);
    EXPECT_GT(pieces.size(), 4u);
    for (const std::string& piece : pieces) EXPECT_LE(piece.size(), 128u);
    EXPECT_EQ(joined(), std::string(whole, static_cast<std::size_t>(length)));
}

// The 200 'a's fill one full 128-byte piece, which is handed over. The remaining 72 share a piece
// with U+1F600, which fails to convert, so they never reach the writer. With a null writer the
// result still reports whether the text converts.
TEST(write_encoded, stops_at_a_character_code_page_932_lacks) {
    const std::string text = std::string(200, 'a') + "\U0001F600" + "b";
    pieces.clear();
    EXPECT_FALSE(write_encoded(output_encoding::cp932, text.c_str(), keep_piece));
    EXPECT_EQ(joined(), std::string(128, 'a')) << "the pieces before the character";
    EXPECT_FALSE(write_encoded(output_encoding::cp932, "\U0001F600", nullptr));
    EXPECT_TRUE(write_encoded(output_encoding::cp932, guide_text, nullptr));
}

// codeset may be null, which PrintTo and the name generator both handle.
struct codeset_case {
    const char* codeset;
    output_encoding expected;
    friend void PrintTo(const codeset_case& c, std::ostream* os) {
        *os << (c.codeset == nullptr ? "no codeset" : c.codeset);
    }
};

class codeset : public ::testing::TestWithParam<codeset_case> {};

TEST_P(codeset, selects_the_encoding_of_the_texts) {
    EXPECT_EQ(encoding_for_codeset(GetParam().codeset), GetParam().expected);
}

// Shift_JIS names in any letter case map to cp932, and so do their aliases. UTF-8 and ASCII names
// map to utf8, as do an empty or null codeset. Any other name maps to locale_codeset, including
// one that only begins with "SJIS".
INSTANTIATE_TEST_SUITE_P(
    names, codeset,
    ::testing::Values(codeset_case{"SHIFT_JIS", output_encoding::cp932},
                      codeset_case{"Shift_JIS", output_encoding::cp932},
                      codeset_case{"SJIS", output_encoding::cp932},
                      codeset_case{"sjis", output_encoding::cp932},
                      codeset_case{"CP932", output_encoding::cp932},
                      codeset_case{"WINDOWS-31J", output_encoding::cp932},
                      codeset_case{"MS_KANJI", output_encoding::cp932},
                      codeset_case{"SHIFT_JISX0213", output_encoding::cp932},
                      codeset_case{"UTF-8", output_encoding::utf8},
                      codeset_case{"ANSI_X3.4-1968", output_encoding::utf8},
                      codeset_case{"utf8", output_encoding::utf8},
                      codeset_case{"US-ASCII", output_encoding::utf8},
                      codeset_case{"EUC-JP", output_encoding::locale_codeset},
                      codeset_case{"eucJP", output_encoding::locale_codeset},
                      codeset_case{"ISO-8859-1", output_encoding::locale_codeset},
                      codeset_case{"SJIS-but-much-longer-than-any-codeset-name", output_encoding::locale_codeset},
                      codeset_case{"", output_encoding::utf8},
                      codeset_case{nullptr, output_encoding::utf8}),
    [](const auto& info) {
        // A null codeset becomes "null" and an empty one "empty", because a gtest instance name
        // cannot be empty.
        std::string name = info.param.codeset == nullptr ? "null" : info.param.codeset;
        if (name.empty()) name = "empty";
        // Characters other than letters and digits become '_'. The index prefix keeps names unique
        // even if two codesets sanitise to the same text. For example, case 9, "ANSI_X3.4-1968",
        // becomes "9_ANSI_X3_4_1968".
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return std::to_string(info.index) + "_" + name;
    });

}  // namespace
