// The decoder reads just enough of ECMA-48's syntax to find where each escape
// sequence ends, then looks inside only the few sequences the safe acts on.
// Anything it is not sure of gives no event: a key the safe missed costs a
// second tap, a key it invented can open the safe or end the program.

#include "platform/vt/key_decoder.h"

namespace {

enum stage : std::uint8_t {
    ground,
    escape,             // after ESC
    single_shift,       // after ESC O: one more byte belongs to it
    csi_parameters,     // after ESC [, reading parameter bytes
    csi_intermediates,  // after an intermediate byte; only more or a final may follow
};

constexpr unsigned char esc = 0x1b;
constexpr unsigned char space = ' ';

// The kitty keyboard protocol's key codes and modifier bits.
constexpr int space_key = 32;
constexpr int c_key = 99;
constexpr int backslash_key = 92;
constexpr int z_key = 122;
constexpr int ctrl_bit = 4;
constexpr int caps_lock_bit = 64;
constexpr int num_lock_bit = 128;
constexpr int event_press = 1;
constexpr int event_repeat = 2;
constexpr int event_release = 3;
// The alternate keys after the key code: shifted and base layout.
constexpr int alternate_key_limit = 2;

bool is_parameter(unsigned char byte) { return byte >= 0x30 && byte <= 0x3f; }
bool is_private_marker(unsigned char byte) { return byte >= 0x3c && byte <= 0x3f; }
bool is_intermediate(unsigned char byte) { return byte >= 0x20 && byte <= 0x2f; }
bool is_final(unsigned char byte) { return byte >= 0x40 && byte <= 0x7e; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

key_event feed_plain(key_decoder& decoder, unsigned char byte) {
    if (byte == esc) {
        decoder.stage = escape;
        return key_event::none;
    }
    return byte == space ? key_event::space_byte : key_event::none;
}

// A byte that cannot belong to the sequence in progress: the sequence is
// given up and the byte read as if none had been started, so a lost final
// byte costs only that sequence.
key_event abandon(key_decoder& decoder, unsigned char byte) {
    decoder.stage = ground;
    return feed_plain(decoder, byte);
}

void start_csi(key_decoder& decoder) {
    decoder.stage = csi_parameters;
    decoder.prefix = 0;
    decoder.dropped = false;
    decoder.intermediates = 0;
    decoder.length = 0;
}

// Walks the kept parameter bytes. Numbers saturate at decoder_number_limit.
struct cursor {
    const char* at;
    const char* end;
};

bool at_end(const cursor& c) { return c.at == c.end; }

bool take(cursor& c, char separator) {
    if (at_end(c) || *c.at != separator) return false;
    ++c.at;
    return true;
}

// Reads a run of digits, possibly empty; returns how many there were.
int read_number(cursor& c, int& value) {
    int digits = 0;
    value = 0;
    for (; !at_end(c) && is_digit(*c.at); ++c.at, ++digits) {
        const int digit = *c.at - '0';
        const bool fits = value <= (decoder_number_limit - digit) / 10;
        value = fits ? value * 10 + digit : decoder_number_limit;
    }
    return digits;
}

bool read_required_number(cursor& c, int& value) { return read_number(c, value) > 0; }

// The whole parameter string is one number and nothing else.
bool parse_single_number(const key_decoder& decoder, int& value) {
    cursor c{decoder.parameters, decoder.parameters + decoder.length};
    return read_required_number(c, value) && at_end(c);
}

struct kitty_key {
    int code;
    int modifiers;
    int event_type;
};

// CSI key[:shifted[:base]] [; modifiers[:event] [; text[:text...]]] u, in full.
bool parse_kitty_key(const key_decoder& decoder, kitty_key& key) {
    cursor c{decoder.parameters, decoder.parameters + decoder.length};
    key = kitty_key{0, 1, event_press};

    // Terminals never pad a key code; one that is padded was not written by a
    // terminal, so it is not trusted to be a key.
    if (!at_end(c) && *c.at == '0') return false;
    if (!read_required_number(c, key.code)) return false;
    int ignored = 0;
    for (int i = 0; i < alternate_key_limit && take(c, ':'); ++i) read_number(c, ignored);
    if (at_end(c)) return true;

    if (!take(c, ';')) return false;
    if (read_number(c, key.modifiers) == 0) key.modifiers = 1;
    if (key.modifiers < 1) return false;  // the field is 1 + the modifier bits
    if (take(c, ':') && !read_required_number(c, key.event_type)) return false;
    if (key.event_type < event_press || key.event_type > event_release) return false;
    if (at_end(c)) return true;

    if (!take(c, ';')) return false;
    do {
        if (!read_required_number(c, ignored)) return false;
    } while (take(c, ':'));
    return at_end(c);
}

// Only Ctrl and the lock keys, as the terminal driver would have taken it:
// Ctrl+Shift+C and the like are ordinary keys to the safe.
bool is_plain_ctrl(int modifiers) {
    const int bits = modifiers - 1;
    return (bits & ~(caps_lock_bit | num_lock_bit)) == ctrl_bit;
}

key_event kitty_event(const key_decoder& decoder) {
    kitty_key key{};
    if (!parse_kitty_key(decoder, key)) return key_event::none;
    // The button is the key itself, whatever modifiers are held with it.
    if (key.code == space_key) {
        switch (key.event_type) {
            case event_press:
                return key_event::space_press;
            case event_repeat:
                return key_event::space_repeat;
            default:
                return key_event::space_release;
        }
    }
    if (key.event_type != event_press || !is_plain_ctrl(key.modifiers)) return key_event::none;
    switch (key.code) {
        case c_key:
            return key_event::interrupt_press;
        case backslash_key:
            return key_event::quit_press;
        case z_key:
            return key_event::suspend_press;
        default:
            return key_event::none;
    }
}

// CSI ? 62 ; 22 c and the like: what the terminal is and can do.
bool is_attributes_list(const key_decoder& decoder) {
    if (decoder.length == 0) return false;
    for (std::size_t i = 0; i < decoder.length; ++i)
        if (!is_digit(decoder.parameters[i]) && decoder.parameters[i] != ';') return false;
    return true;
}

key_event flags_reply(key_decoder& decoder) {
    int flags = 0;
    if (!parse_single_number(decoder, flags)) return key_event::none;
    decoder.reply_values[0] = flags;
    decoder.reply_values[1] = 0;
    return key_event::flags_reply;
}

key_event cursor_reply(key_decoder& decoder) {
    cursor c{decoder.parameters, decoder.parameters + decoder.length};
    int row = 0;
    int column = 0;
    if (!read_required_number(c, row) || !take(c, ';') || !read_required_number(c, column) ||
        !at_end(c))
        return key_event::none;
    decoder.reply_values[0] = row;
    decoder.reply_values[1] = column;
    return key_event::cursor_reply;
}

key_event finish_csi(key_decoder& decoder, unsigned char final_byte) {
    decoder.stage = ground;
    if (decoder.dropped || decoder.intermediates > 0) return key_event::none;
    if (decoder.prefix == '?') {
        if (final_byte == 'u') return flags_reply(decoder);
        if (final_byte == 'c' && is_attributes_list(decoder)) return key_event::attributes_reply;
        return key_event::none;
    }
    if (decoder.prefix != 0) return key_event::none;
    switch (final_byte) {
        case 'u':
            return kitty_event(decoder);
        case 'R':
            return cursor_reply(decoder);
        case 'I':
            return decoder.length == 0 ? key_event::focus_in : key_event::none;
        case 'O':
            return decoder.length == 0 ? key_event::focus_out : key_event::none;
        default:
            return key_event::none;
    }
}

key_event feed_csi(key_decoder& decoder, unsigned char byte) {
    if (is_final(byte)) return finish_csi(decoder, byte);
    if (is_intermediate(byte)) {
        if (decoder.intermediates >= decoder_intermediate_limit) return abandon(decoder, byte);
        ++decoder.intermediates;
        decoder.stage = csi_intermediates;
        return key_event::none;
    }
    if (!is_parameter(byte) || decoder.stage == csi_intermediates) return abandon(decoder, byte);

    const bool first = decoder.prefix == 0 && decoder.length == 0 && !decoder.dropped;
    if (is_private_marker(byte)) {
        if (first)
            decoder.prefix = byte;
        else
            decoder.dropped = true;
    } else if (decoder.length < decoder_parameter_capacity) {
        decoder.parameters[decoder.length++] = static_cast<char>(byte);
    } else {
        decoder.dropped = true;
    }
    return key_event::none;
}

}  // namespace

void decoder_reset(key_decoder& decoder) { decoder = key_decoder{}; }

key_event decoder_feed(key_decoder& decoder, unsigned char byte) {
    switch (decoder.stage) {
        case escape:
            if (byte == '[') {
                start_csi(decoder);
                return key_event::none;
            }
            if (byte == 'O') {
                decoder.stage = single_shift;
                return key_event::none;
            }
            // Alt+key in a legacy terminal: the key counts, the Alt does not.
            return abandon(decoder, byte);
        case single_shift:
            if (is_intermediate(byte) || is_parameter(byte) || is_final(byte)) {
                decoder.stage = ground;
                return key_event::none;
            }
            return abandon(decoder, byte);
        case csi_parameters:
        case csi_intermediates:
            return feed_csi(decoder, byte);
        default:
            return feed_plain(decoder, byte);
    }
}
