/*
 * Turns a run's button edges into scenario text. scenario_event_text writes one "seconds.mmm word"
 * line and scenario_head_text writes the head, both by hand into the caller's buffer with no heap.
 * scenario_of_run joins a head, the edges and an end line into a string, moving each event to a
 * millisecond strictly after the one before.
 */
#include "waveform/scenario_writer.h"

namespace {

constexpr std::int64_t ms_per_s = 1000;

const char* word_of(scenario_event what) {
    switch (what) {
        case scenario_event::press:
            return "press";
        case scenario_event::release:
            return "release";
        case scenario_event::end:
            return "end";
    }
    // A value outside the enum's three falls through the switch and is written as "end".
    return "end";
}

// Appends text to out from at on, up to capacity less one.
std::size_t append(char* out, std::size_t at, std::size_t capacity, const char* text) {
    // Keeps one byte free for a terminator and returns the new position, so calls chain.
    for (; *text != '\0' && at + 1 < capacity; ++text) out[at++] = *text;
    return at;
}

}  // namespace

// Digits by hand, since snprintf is not safe in a signal handler.
std::size_t scenario_event_text(std::int64_t at_ms, scenario_event what, char* out) {
    // A negative time counts as zero; 12345 gives 12 seconds and a fraction of 345, so "12.345".
    std::uint64_t t = at_ms < 0 ? 0 : static_cast<std::uint64_t>(at_ms);
    char digits[24];
    std::size_t n = 0;
    std::uint64_t seconds = t / ms_per_s;
    // A do-while, so zero seconds still writes "0".
    do {
        digits[n++] = static_cast<char>('0' + seconds % 10);
        seconds /= 10;
    } while (seconds != 0);
    std::size_t length = 0;
    while (n > 0) out[length++] = digits[--n];
    const auto fraction = static_cast<unsigned>(t % ms_per_s);
    out[length++] = '.';
    // The fraction always takes three digits: 5 ms gives ".005".
    out[length++] = static_cast<char>('0' + fraction / 100);
    out[length++] = static_cast<char>('0' + fraction / 10 % 10);
    out[length++] = static_cast<char>('0' + fraction % 10);
    out[length++] = ' ';
    // Stops one byte short so the line feed fits; the longest line, with 16 digits of seconds and
    // "release", takes 29 bytes.
    length = append(out, length, scenario_event_max - 1, word_of(what));
    out[length++] = '\n';
    return length;
}

std::size_t scenario_head_text(const char* version, char* out, std::size_t capacity) {
    if (capacity == 0) return 0;
    std::size_t length = append(out, 0, capacity, "# A run of ");
    length = append(out, length, capacity, version);
    length = append(out, length, capacity, ", saved as a scenario: its presses and releases. Play it with --play.");
    // append left length at most capacity less one, so the terminator always fits, and the line
    // feed only when room remains.
    if (length + 1 < capacity) out[length++] = '\n';
    out[length] = '\0';
    return length;
}

std::string scenario_of_run(bool down_at_start, const std::vector<dump_edge>& button, std::int64_t end_ms,
                            const char* version) {
    char line[scenario_event_max];
    constexpr std::size_t head_capacity = 256;
    char head[head_capacity];
    std::string text(head, scenario_head_text(version, head, sizeof head));
    // Starts below zero so that an event at 0 keeps its time.
    std::int64_t last = -1;
    bool down = false;
    const auto event = [&](std::int64_t at, scenario_event what) {
        // A release in the same millisecond as its press, both at 500, is written at 501; the end
        // moves the same way.
        if (at <= last) at = last + 1;
        text.append(line, scenario_event_text(at, what, line));
        last = at;
    };
    if (down_at_start) {
        event(0, scenario_event::press);
        down = true;
    }
    for (const dump_edge& e : button) {
        // An edge that repeats the current value is skipped, so presses and releases alternate.
        if (e.value == down) continue;
        event(e.at_ms, e.value ? scenario_event::press : scenario_event::release);
        down = e.value;
    }
    event(end_ms, scenario_event::end);
    return text;
}
