// The terminal's input byte stream, decoded into the few things the safe acts
// on: the space bar, the three keys that stop the program, focus changes and
// the replies to the queries sent at start-up.
//
// Pure code: no OS header, no allocation, one byte in and at most one event
// out, so the result never depends on how reads split the stream. Whatever it
// is fed, it keeps a bounded state and never mistakes a broken or unknown
// sequence for a key.
#pragma once

#include <cstddef>
#include <cstdint>

enum class key_event : std::uint8_t {
    none,
    // The kitty keyboard protocol: CSI 32 u and its forms with modifiers,
    // event types, alternate keys and text.
    space_press,
    space_repeat,
    space_release,
    // A plain space byte: what a terminal without key events sends for a
    // press and for every autorepeat.
    space_byte,
    // Ctrl+C, Ctrl+\ and Ctrl+Z reported as key presses (CSI 99;5u, 92;5u,
    // 122;5u): with key events on, the terminal driver never sees them.
    interrupt_press,
    quit_press,
    suspend_press,
    focus_in,   // CSI I
    focus_out,  // CSI O
    flags_reply,       // CSI ? flags u: reply_values[0] holds the flags
    attributes_reply,  // CSI ? ... c: the primary device attributes
    cursor_reply,      // CSI row ; column R: reply_values[0], [1]
};

// Longest parameter string kept; anything longer is read to its end and
// dropped. The longest key event the safe must read, a space with alternate
// keys, modifiers, an event type and its text, is under 30 bytes.
inline constexpr std::size_t decoder_parameter_capacity = 64;

// Intermediate bytes (0x20-0x2F) allowed in a sequence before it is given up.
// None of the sequences the safe reads has any, and a space is one: a stray
// "ESC [" must not be able to swallow more than this many taps that follow it.
inline constexpr std::uint8_t decoder_intermediate_limit = 2;

// Every number read from a sequence stops growing here, so an endless run of
// digits can neither overflow nor wrap round to a key code that means
// something. Larger than any key code, modifier set, row or column.
inline constexpr int decoder_number_limit = 9'999'999;

struct key_decoder {
    std::uint8_t stage;
    std::uint8_t prefix;  // the private marker ('?', '<', '=', '>'), or 0
    // Set when the sequence can no longer be one the safe reads (its
    // parameters ran past the capacity, or a marker came late): it is still
    // read to its final byte, then dropped.
    bool dropped;
    std::uint8_t intermediates;
    std::size_t length;  // parameter bytes kept, never above the capacity
    char parameters[decoder_parameter_capacity];
    // Filled for flags_reply and cursor_reply only.
    int reply_values[2];
};

void decoder_reset(key_decoder& decoder);

key_event decoder_feed(key_decoder& decoder, unsigned char byte);
