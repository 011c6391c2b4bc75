// The keyboard decoder: byte streams in, events out.

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "platform/vt/key_decoder.h"

// Lets gtest print event names instead of numbers when two event lists differ; the table is
// indexed by the enum's value, so its order must follow key_event's enumerators one for one.
static void PrintTo(key_event event, std::ostream* os) {
    static const char* const names[] = {"none",          "space_press",   "space_repeat",
                                        "space_release", "space_byte",    "interrupt_press",
                                        "quit_press",    "suspend_press", "focus_in",
                                        "focus_out",     "flags_reply",   "attributes_reply",
                                        "cursor_reply"};
    *os << names[static_cast<int>(event)];
}

namespace {

using events = std::vector<key_event>;
using enum key_event;

// Feeds the stream one byte at a time, as a terminal read would deliver it, and keeps only results
// other than none, so the list holds just what the decoder reported, in order; taking the decoder
// by reference lets a test carry its state from one stream to the next.
events decode(key_decoder& decoder, const std::string& bytes) {
    events out;
    for (const char c : bytes) {
        // The cast hands each byte over as 0 to 255, so bytes of 0x80 and up, such as UTF-8 lead
        // bytes, are not sign-extended where char is signed.
        const key_event event = decoder_feed(decoder, static_cast<unsigned char>(c));
        if (event != none) out.push_back(event);
    }
    return out;
}

events decode(const std::string& bytes) {
    // The decoder is declared without an initializer, so its state comes only from decoder_reset,
    // which must run before the first feed.
    key_decoder decoder;
    decoder_reset(decoder);
    return decode(decoder, bytes);
}

// For example, csi("32u") is ESC [ 3 2 u, a kitty protocol report for key code 32, the space.
std::string csi(const std::string& body) { return "\x1b[" + body; }

// The name doubles as the gtest instance name, so each one must be unique and made of letters,
// digits and underscores.
struct stream_case {
    const char* name;
    std::string bytes;
    events expected;
    friend void PrintTo(const stream_case& c, std::ostream* os) { *os << c.name; }
};

// The expected lists are exact: csi("") followed by ten spaces must give eight space bytes, so the
// open sequence takes two spaces as intermediates and every later one counts; 10,000 ones overflow
// the parameter buffer and the sequence is dropped whole.
const stream_case stream_cases[] = {
    // Plain bytes: only the space is the button.
    {"space_byte", " ", {space_byte}},
    {"each_space_byte", "a b  c", {space_byte, space_byte, space_byte}},
    {"controls_and_delete", "\r\n\t\x03\x1c\x1a\x7f", {}},
    {"utf8_text_around_a_space", "\xc3\xa9 \xe6\xbc\xa2", {space_byte}},

    // The kitty protocol's space bar, with every form of its fields.
    {"space_press_bare", csi("32u"), {space_press}},
    {"space_press_no_modifiers", csi("32;1u"), {space_press}},
    {"space_press_typed", csi("32;1:1u"), {space_press}},
    {"space_repeat", csi("32;1:2u"), {space_repeat}},
    {"space_release", csi("32;1:3u"), {space_release}},
    {"space_press_num_lock", csi("32;129u"), {space_press}},
    {"space_press_caps_lock", csi("32;65u"), {space_press}},
    {"space_press_every_modifier", csi("32;256:1u"), {space_press}},
    {"space_press_shifted_key", csi("32:32u"), {space_press}},
    {"space_press_base_layout_key", csi("32::32u"), {space_press}},
    {"space_press_both_alternates", csi("32:32:32u"), {space_press}},
    {"space_press_with_text", csi("32;1;32u"), {space_press}},
    {"space_press_empty_modifiers_with_text", csi("32;;32u"), {space_press}},
    {"space_press_text_of_two", csi("32;1;32:32u"), {space_press}},
    {"shift_space_release", csi("32;2:3u"), {space_release}},
    {"press_repeat_release",
     csi("32u") + csi("32;1:2u") + csi("32;1:3u"),
     {space_press, space_repeat, space_release}},

    // Not the space bar, or not well formed: never a key.
    {"other_key", csi("33u"), {}},
    {"key_three", csi("3u"), {}},
    {"key_three_hundred_twenty", csi("320u"), {}},
    {"padded_key", csi("032u"), {}},
    {"empty_key", csi(";32u"), {}},
    {"modifiers_zero", csi("32;0u"), {}},
    {"event_type_zero", csi("32;1:0u"), {}},
    {"event_type_four", csi("32;1:4u"), {}},
    {"event_type_empty", csi("32;1:u"), {}},
    {"event_type_twice", csi("32;1:1:1u"), {}},
    {"three_alternates", csi("32:1:2:3u"), {}},
    {"four_fields", csi("32;1;32;1u"), {}},
    {"text_empty", csi("32;1;u"), {}},
    {"text_trailing_colon", csi("32;1;32:u"), {}},
    {"greater_than_marker", csi(">32u"), {}},
    {"less_than_marker", csi("<32u"), {}},
    {"equals_marker", csi("=32u"), {}},
    {"marker_not_first", csi("3?2u"), {}},
    {"intermediate", csi("32 u"), {}},
    {"other_final", csi("32~"), {}},
    {"key_wrapped_at_32_bits", csi("4294967328u"), {}},
    {"key_wrapped_at_64_bits", csi("18446744073709551648u"), {}},
    {"key_behind_many_zeros_and_digits", csi(std::string(10'000, '1') + "32u"), {}},
    {"marked_sequence_then_space_press", csi("?1u") + csi("32u"), {flags_reply, space_press}},
    {"cut_marked_sequence_then_space_press", csi("?1") + csi("32u"), {space_press}},
    {"overlong_then_recovers", csi(std::string(10'000, '1') + "32u") + csi("32u"), {space_press}},

    // Ctrl+C, Ctrl+\ and Ctrl+Z: pressed with Ctrl alone, locks aside.
    {"ctrl_c", csi("99;5u"), {interrupt_press}},
    {"ctrl_backslash", csi("92;5u"), {quit_press}},
    {"ctrl_z", csi("122;5u"), {suspend_press}},
    {"ctrl_c_typed_press", csi("99;5:1u"), {interrupt_press}},
    {"ctrl_c_caps_lock", csi("99;69u"), {interrupt_press}},
    {"ctrl_backslash_num_lock", csi("92;133u"), {quit_press}},
    {"ctrl_z_both_locks", csi("122;197u"), {suspend_press}},
    {"ctrl_c_shifted_alternate", csi("99:67;5u"), {interrupt_press}},
    {"ctrl_c_repeat", csi("99;5:2u"), {}},
    {"ctrl_c_release", csi("99;5:3u"), {}},
    {"ctrl_backslash_release", csi("92;5:3u"), {}},
    {"ctrl_z_repeat", csi("122;69:2u"), {}},
    {"ctrl_shift_c", csi("99;6u"), {}},
    {"ctrl_alt_c", csi("99;7u"), {}},
    {"ctrl_super_c", csi("99;13u"), {}},
    {"plain_c", csi("99u"), {}},
    {"shift_c_with_locks", csi("99;194u"), {}},
    {"ctrl_modifiers_wrapped_at_32_bits", csi("99;4294967301u"), {}},

    // Focus and the replies to the start-up queries.
    {"focus_in", csi("I"), {focus_in}},
    {"focus_out", csi("O"), {focus_out}},
    {"focus_with_parameter", csi("1I"), {}},
    {"focus_with_marker", csi("?O"), {}},
    {"flags_reply", csi("?15u"), {flags_reply}},
    {"flags_reply_zero", csi("?0u"), {flags_reply}},
    {"flags_reply_looks_like_space", csi("?32u"), {flags_reply}},
    {"flags_reply_empty", csi("?u"), {}},
    {"flags_reply_two_numbers", csi("?1;2u"), {}},
    {"attributes_reply", csi("?62;22c"), {attributes_reply}},
    {"attributes_reply_short", csi("?6c"), {attributes_reply}},
    {"attributes_reply_empty", csi("?c"), {}},
    {"attributes_without_marker", csi("62;22c"), {}},
    {"attributes_with_colon", csi("?62:22c"), {}},
    {"cursor_reply", csi("12;80R"), {cursor_reply}},
    {"cursor_reply_one_number", csi("12R"), {}},
    {"cursor_reply_empty_row", csi(";80R"), {}},
    {"cursor_reply_three_numbers", csi("12;80;1R"), {}},
    {"cursor_reply_with_marker", csi("?12;80R"), {}},

    // ESC alone and SS3.
    {"alt_space", "\x1b ", {space_byte}},
    {"escape_escape_space", "\x1b\x1b ", {space_byte}},
    {"escape_then_sequence", "\x1b" + csi("32u"), {space_press}},
    {"alt_letter", "\x1bx", {}},
    {"lone_escape_at_end", "\x1b", {}},
    {"escape_after_text", "ab\x1b", {}},
    {"ss3_function_key", "\x1bOP", {}},
    {"ss3_keypad_space_consumed", "\x1bO ", {}},
    {"ss3_then_space", "\x1bOA ", {space_byte}},
    {"ss3_cut_by_escape", "\x1bO" + csi("32u"), {space_press}},
    {"ss3_cut_by_control", "\x1bO\r ", {space_byte}},

    // Sequences cut short: they give nothing, and what follows still counts.
    {"truncated", csi("32;1"), {}},
    {"truncated_then_sequence", csi("32;1") + csi("32u"), {space_press}},
    {"truncated_then_control_then_space", csi("32;1") + "\r ", {space_byte}},
    {"cut_by_high_byte", csi("32;1\x80u"), {}},
    {"cut_by_delete_then_space", csi("32\x7f "), {space_byte}},
    {"parameter_after_intermediate_then_space", csi(" 1 "), {space_byte}},
    {"truncated_swallows_at_most_two_spaces", csi("") + std::string(10, ' '),
     events(8, space_byte)},
    {"sequence_after_intermediates", csi("  ") + csi("32u"), {space_press}},
};

// Has no members; it exists only to give TEST_P its parameter type.
class decoder_streams : public ::testing::TestWithParam<stream_case> {};

TEST_P(decoder_streams, give_the_expected_events) {
    // Whole vectors are compared, so an extra or a missing event fails as surely as a wrong one.
    EXPECT_EQ(decode(GetParam().bytes), GetParam().expected);
}

// A decoder reset must forget whatever a stream left half read: a marker, a
// count of intermediates, an overlong parameter, a pending escape.
TEST_P(decoder_streams, give_the_same_events_after_a_reset_from_any_state) {
    // Each leftover stops partway through a sequence: a pending ESC or SS3, a marker,
    // intermediates, an unfinished parameter list, or 100 nines past any number limit.
    const std::string leftovers[] = {
        "\x1b",
        "\x1b\x1b",
        "\x1bO",
        csi(""),
        csi("?12;3"),
        csi(">"),
        csi("3?"),
        csi("1 "),
        csi("  "),
        csi("32;1:3"),
        csi(std::string(100, '9')),
    };
    for (const std::string& leftover : leftovers) {
        key_decoder decoder;
        decoder_reset(decoder);
        // The events from the leftover are discarded; only the state it leaves behind matters.
        decode(decoder, leftover);
        // Without this reset, the half-read sequence would swallow the start of the case's bytes
        // and its events would differ from the fresh-decoder result.
        decoder_reset(decoder);
        EXPECT_EQ(decode(decoder, GetParam().bytes), GetParam().expected)
            << "after " << ::testing::PrintToString(leftover);
    }
}

// Names each instance after its case, so a failure reads as, for example,
// cases/decoder_streams.give_the_expected_events/padded_key.
INSTANTIATE_TEST_SUITE_P(cases, decoder_streams, ::testing::ValuesIn(stream_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct reply_case {
    const char* name;
    std::string before;  // decoded first, for its leftovers
    std::string bytes;
    key_event expected;
    // The two numbers expected in reply_values after the reply; a flags reply carries one, so its
    // second is 0.
    int values[2];
    friend void PrintTo(const reply_case& c, std::ostream* os) { *os << c.name; }
};

class decoder_replies : public ::testing::TestWithParam<reply_case> {};

TEST_P(decoder_replies, carry_their_numbers) {
    key_decoder decoder;
    decoder_reset(decoder);
    // Feeds the before stream first; flags_after_a_cursor_reply sets {3, 4} here, and the flags
    // reply that follows must read {31, 0}, so a reply must clear the second value rather than
    // keep the 4.
    decode(decoder, GetParam().before);
    EXPECT_EQ(decode(decoder, GetParam().bytes), events{GetParam().expected});
    EXPECT_EQ(decoder.reply_values[0], GetParam().values[0]);
    EXPECT_EQ(decoder.reply_values[1], GetParam().values[1]);
}

// cursor_padded reads 007;0100 as {7, 100}, so leading zeros are accepted in replies although
// padded_key rejects them in a key code. The saturated cases expect decoder_number_limit, a cap in
// place of a value wrapped modulo 2^64.
INSTANTIATE_TEST_SUITE_P(
    cases, decoder_replies,
    ::testing::Values(
        reply_case{"flags", "", csi("?15u"), flags_reply, {15, 0}},
        reply_case{"flags_zero", "", csi("?0u"), flags_reply, {0, 0}},
        reply_case{"flags_after_a_cursor_reply", csi("3;4R"), csi("?31u"), flags_reply, {31, 0}},
        reply_case{"cursor", "", csi("12;80R"), cursor_reply, {12, 80}},
        reply_case{"cursor_padded", "", csi("007;0100R"), cursor_reply, {7, 100}},
        reply_case{"cursor_saturated",
                   "",
                   csi("99999999999999999999;1R"),
                   cursor_reply,
                   {decoder_number_limit, 1}},
        reply_case{"flags_saturated",
                   "",
                   csi(std::string("?").append(60, '9') + "u"),
                   flags_reply,
                   {decoder_number_limit, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// A space press whose text field pads its parameters to the given length.
std::string space_press_of_length(std::size_t length) {
    const std::string fields = "32;1;";
    // The length must be at least the five characters of "32;1;", since the subtraction is of
    // unsigned sizes; for a length of 10 the result is 32;1;11111.
    return fields + std::string(length - fields.size(), '1');
}

TEST(decoder_capacity, keeps_a_full_parameter_string_and_drops_a_longer_one) {
    const std::string fits = space_press_of_length(decoder_parameter_capacity);
    const std::string too_long = space_press_of_length(decoder_parameter_capacity + 1);
    // These confirm the helper hit the boundary exactly, so the test checks capacity itself and
    // not a length beside it.
    ASSERT_EQ(fits.size(), decoder_parameter_capacity);
    ASSERT_EQ(too_long.size(), decoder_parameter_capacity + 1);

    key_decoder decoder;
    decoder_reset(decoder);
    EXPECT_EQ(decode(decoder, csi(fits + "u")), events{space_press});
    EXPECT_EQ(decode(decoder, csi(too_long + "u")), events{});
    // The decoder's buffer length must stay within capacity even after an overlong sequence has
    // been dropped.
    EXPECT_LE(decoder.length, decoder_parameter_capacity);
    // One decoder is used throughout, so this shows it still decodes a release after dropping the
    // overlong sequence.
    EXPECT_EQ(decode(decoder, csi("32;1:3u")), events{space_release});
}

// A paste arrives as plain bytes; with no escape in it nothing but its spaces
// can count, however long it is.
std::string random_paste(std::size_t size, bool with_spaces) {
    // A fixed seed gives the same paste on every run, so any failure reproduces.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string paste;
    paste.reserve(size);
    while (paste.size() < size) {
        const int b = byte(random);
        // ESC is left out because it could open a sequence, which would make the expected events
        // depend on the random bytes; spaces are left out when with_spaces is false. Every other
        // value from 0 to 255 stays, including controls, DEL and high bytes.
        if (b == 0x1b || (b == ' ' && !with_spaces)) continue;
        paste.push_back(static_cast<char>(b));
    }
    return paste;
}

// That is 1,048,576 bytes.
constexpr std::size_t paste_size = 1 << 20;

TEST(decoder_paste, without_spaces_gives_nothing) {
    // Every byte except ESC and the space appears here, so none of them may ever yield an event,
    // whatever comes before or after it.
    EXPECT_EQ(decode(random_paste(paste_size, false)), events{});
}

TEST(decoder_paste, with_spaces_gives_one_space_byte_for_each_and_nothing_else) {
    const std::string paste = random_paste(paste_size, true);
    std::size_t spaces = 0;
    for (const char c : paste) spaces += c == ' ';
    // With 255 allowed byte values, about 1,048,576 / 255, or roughly 4,100, are spaces; this
    // guards against a paste too thin to test anything.
    ASSERT_GT(spaces, 1000u);
    // The count must match exactly, so no space may be swallowed by a state some earlier byte left
    // behind.
    EXPECT_EQ(decode(paste), events(spaces, space_byte));
}

}  // namespace
