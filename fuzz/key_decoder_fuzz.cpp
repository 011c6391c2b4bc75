// Arbitrary bytes through the keyboard decoder and the button's state.
//
// Each event is checked against the bytes that produced it, read here without
// the decoder's help: a decoder that invents a key, or emits one on the wrong
// byte, stops the run as surely as a crash does.

#include <cstddef>
#include <cstdint>

#include "platform/vt/key_decoder.h"
#include "platform/button/key_state.h"
#include "platform/vt/key_input_of.h"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

constexpr unsigned char esc = 0x1b;
constexpr std::size_t key_text_capacity = 4;

// The bytes since the last ESC, as far as a key event cares: did they go
// ESC '[' and then only digits, ';' and ':', and what number came first.
struct run {
    bool started;        // an ESC has been seen
    std::size_t length;  // bytes from the ESC on
    bool csi;            // the byte after the ESC was '['
    bool finished;       // a final byte (0x40-0x7E) has ended the sequence
    bool key_shaped;
    bool key_ended;  // a ';' or ':' closed the key number
    std::size_t key_length;
    char key[key_text_capacity];
};

void start_run(run& r) { r = run{true, 1, false, false, true, false, 0, {}}; }

void extend_run(run& r, unsigned char byte) {
    if (!r.started) return;
    const bool digit = byte >= '0' && byte <= '9';
    if (r.length == 1) {
        r.csi = byte == '[';
        r.key_shaped = r.csi;
    } else {
        r.key_shaped = r.key_shaped && (digit || byte == ';' || byte == ':');
        r.finished = r.finished || (byte >= 0x40 && byte <= 0x7e);
    }
    if (r.length >= 2 && !r.key_ended) {
        if (digit) {
            if (r.key_length < key_text_capacity) r.key[r.key_length] = static_cast<char>(byte);
            ++r.key_length;
        } else {
            r.key_ended = true;
        }
    }
    ++r.length;
}

bool key_is(const run& r, const char* text) {
    std::size_t i = 0;
    for (; text[i] != '\0'; ++i)
        if (i >= r.key_length || r.key[i] != text[i]) return false;
    return i == r.key_length;
}

// Everything between "ESC [" and the final byte: the parameters.
std::size_t parameter_bytes(const run& r) { return r.length - 2; }

// A key event may end only "ESC [ digits;: u", whose key number is the key's
// own, unpadded, and whose parameters fit in the decoder.
void check_key_event(const run& r, unsigned char byte, const char* key) {
    check(byte == 'u');
    check(r.started && r.key_shaped && r.length >= 3);
    check(parameter_bytes(r) <= decoder_parameter_capacity);
    check(key_is(r, key));
}

// Replies and focus changes end a sequence that starts "ESC ["; the cursor
// reply and focus changes have no marker, so only digits and ';' can be in it.
void check_other_sequence(const run& r, unsigned char byte, unsigned char final_byte, bool marked) {
    check(byte == final_byte);
    check(r.started && r.csi && !r.finished);
    check(r.key_shaped != marked);
}

void check_event(key_event event, const run& r, unsigned char byte) {
    switch (event) {
        case key_event::none:
            break;
        case key_event::space_byte:
            check(byte == ' ');
            break;
        case key_event::space_press:
        case key_event::space_repeat:
        case key_event::space_release:
            check_key_event(r, byte, "32");
            break;
        case key_event::interrupt_press:
            check_key_event(r, byte, "99");
            break;
        case key_event::quit_press:
            check_key_event(r, byte, "92");
            break;
        case key_event::suspend_press:
            check_key_event(r, byte, "122");
            break;
        case key_event::focus_in:
            check_other_sequence(r, byte, 'I', false);
            break;
        case key_event::focus_out:
            check_other_sequence(r, byte, 'O', false);
            break;
        case key_event::flags_reply:
            check_other_sequence(r, byte, 'u', true);
            break;
        case key_event::attributes_reply:
            check_other_sequence(r, byte, 'c', true);
            break;
        case key_event::cursor_reply:
            check_other_sequence(r, byte, 'R', false);
            break;
        default:
            check(false);
    }
}

// A wait for the button sleeps for as long as key_state_changed() is false,
// so that must mean the next query answers as the previous one did, and a
// release by silence must count as a change from the moment it is due.
int query_as_a_wait_sees_it(key_state& key, std::uint64_t now_us, int& last_answer) {
    const std::uint64_t due_us = key_state_release_due_us(key);
    if (due_us != no_release_due) {
        check(key_state_changed(key, due_us));
        check(key_state_changed(key, due_us - 1) == key.changed);
    }
    const bool changed = key_state_changed(key, now_us);
    const int answer = key_state_query(key, now_us);
    if (!changed) check(answer == last_answer);
    last_answer = answer;
    return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    key_decoder decoder;
    decoder_reset(decoder);
    key_state exact;
    key_state_reset(exact, true);
    key_state legacy;
    key_state_reset(legacy, false);
    run since_escape{};
    bool space_pressed = false;
    bool space_seen = false;
    int exact_answer = 0;
    int legacy_answer = 0;

    // The bytes double as the time between events, so timings get explored too.
    std::uint64_t now_us = 1'000'000'000'000;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char byte = data[i];
        const key_event event = decoder_feed(decoder, byte);
        check(decoder.length <= decoder_parameter_capacity);
        check_event(event, since_escape, byte);

        if (byte == esc)
            start_run(since_escape);
        else
            extend_run(since_escape, byte);

        now_us += static_cast<std::uint64_t>(byte) * 1000;
        space_pressed = space_pressed || event == key_event::space_press;
        // Without key events every report of the space bar, a repeat
        // included, is what a space byte is: a press or a hold.
        space_seen = space_seen || event == key_event::space_press ||
                     event == key_event::space_repeat || event == key_event::space_byte;
        key_state_apply(exact, key_input_of(event), now_us);
        key_state_apply(legacy, key_input_of(event), now_us);
        if (i % 3 == 0) {
            check(query_as_a_wait_sees_it(exact, now_us, exact_answer) == 0 || space_pressed);
            check(query_as_a_wait_sees_it(legacy, now_us, legacy_answer) == 0 || space_seen);
        }
    }
    return 0;
}
