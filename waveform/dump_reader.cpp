#include "waveform/dump_reader.h"

#include <algorithm>
#include <array>

#include "waveform/vcd.h"

namespace {

// What a message quotes of a word: enough to recognise it.
constexpr std::size_t quoted_bytes = 32;
constexpr int wire_count = 4;
constexpr std::array<std::string_view, wire_count> wire_names = {"button", "lamp", "lock", "power"};
constexpr std::string_view byte_order_mark = "\xef\xbb\xbf";

// A dump's unit of time is 1, 10 or 100 of one of these; each is held in
// femtoseconds, the finest, so that every one is a whole number of them.
struct unit {
    std::string_view name;
    std::int64_t fs;
};
constexpr std::array<unit, 6> units = {{{"s", 1'000'000'000'000'000},
                                        {"ms", 1'000'000'000'000},
                                        {"us", 1'000'000'000},
                                        {"ns", 1'000'000},
                                        {"ps", 1'000},
                                        {"fs", 1}}};
constexpr std::array<std::string_view, 3> unit_counts = {"1", "10", "100"};
constexpr std::int64_t fs_per_ms = 1'000'000'000'000;
constexpr std::int64_t ms_per_s = 1000;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The text as words, each with its line: a line ends at a CR, an LF or both.
struct words {
    std::string_view text;
    std::size_t pos = 0;
    std::int64_t line = 1;
    std::int64_t word_line = 1;  // the line of the word last taken

    // The next word, or an empty view at the end.
    std::string_view next() {
        for (; pos < text.size() && is_blank(text[pos]); ++pos) {
            if (text[pos] == '\n') ++line;
            if (text[pos] == '\r' && (pos + 1 == text.size() || text[pos + 1] != '\n')) ++line;
        }
        const std::size_t start = pos;
        while (pos < text.size() && !is_blank(text[pos])) ++pos;
        word_line = line;
        return text.substr(start, pos - start);
    }
};

std::string quoted(std::string_view word) {
    constexpr char hex[] = "0123456789abcdef";
    std::string out = "'";
    for (const char c : word.substr(0, quoted_bytes)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
            out += c;
        } else {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xf];
        }
    }
    return out + (word.size() > quoted_bytes ? "...'" : "'");
}

std::string seconds_text(std::int64_t at_ms) {
    const std::string fraction = std::to_string(at_ms % ms_per_s);
    return std::to_string(at_ms / ms_per_s) + "." + std::string(3 - fraction.size(), '0') + fraction;
}

// Where the reading stands.
struct reading {
    words in;
    dump_record& record;
    dump_fault& fault;
    std::array<std::string_view, wire_count> codes{};  // the identifier of each wire, once named
    std::array<bool, wire_count> known{};              // has a value
    std::array<bool, wire_count> value{};
    std::array<bool, wire_count> unknown_at_0{};       // given as x or z at time 0, so far
    bool definitions_over = false;
    bool timescale_read = false;
    // The dump's unit as milliseconds: times_ms of them, or one in per_ms.
    std::int64_t times_ms = 1;
    std::int64_t per_ms = 1;
    std::int64_t at_ms = 0;
    std::int64_t at_rest = 0;  // what of the time falls short of at_ms, in the dump's unit
    bool timed = false;        // a time has been read

    dump_wire& wire(int i) {
        return i == 0 ? record.button : i == 1 ? record.lamp : i == 2 ? record.lock : record.power;
    }

    bool fail(std::string what) {
        fault = {in.word_line, std::move(what)};
        return false;
    }
};

// Words up to and with "$end"; false when the text ends first. gathered
// takes the words, each after the separator.
bool skip_to_end(reading& r, std::string* gathered = nullptr, std::string_view separator = "") {
    const std::int64_t opened = r.in.word_line;
    for (std::string_view w = r.in.next(); !w.empty(); w = r.in.next()) {
        if (w == "$end") return true;
        if (gathered != nullptr && !gathered->empty()) *gathered += separator;
        if (gathered != nullptr) *gathered += w;
    }
    r.fault = {opened, "a declaration without its $end"};
    return false;
}

// "1 ms", "1ms", "10 ns", "100 ps": every unit a dump may have. Times are
// read as whole milliseconds, a finer unit's cut down to the millisecond it
// falls in, as the safe's dumps are made of.
bool read_timescale(reading& r) {
    std::string scale;
    if (!skip_to_end(r, &scale)) return false;
    for (const unit& u : units) {
        for (const std::string_view count : unit_counts) {
            if (scale != std::string(count) + std::string(u.name)) continue;
            std::int64_t fs = u.fs;
            for (std::size_t zeros = count.size() - 1; zeros > 0; --zeros) fs *= 10;
            r.times_ms = fs >= fs_per_ms ? fs / fs_per_ms : 1;
            r.per_ms = fs >= fs_per_ms ? 1 : fs_per_ms / fs;
            r.timescale_read = true;
            return true;
        }
    }
    return r.fail("the time unit " + quoted(scale) + " is not 1, 10 or 100 of s, ms, us, ns, ps or fs");
}

// "$var wire 1 ! button $end": the safe's wires by their names; others are
// read past, whatever their width.
bool read_var(reading& r) {
    const std::string_view type = r.in.next();
    const std::string_view width = r.in.next();
    const std::string_view code = r.in.next();
    const std::string_view name = r.in.next();
    if (type.empty() || width.empty() || code.empty() || name.empty() || code == "$end" || name == "$end")
        return r.fail("a $var without its type, width, identifier and name");
    if (!skip_to_end(r)) return false;
    for (int i = 0; i < wire_count; ++i) {
        if (name != wire_names[i]) continue;
        if (width != "1") return r.fail(std::string(name) + " is " + quoted(width) + " bits wide, not one");
        // One signal seen from two scopes is one wire; two are not.
        if (r.wire(i).present && code == r.codes[i]) continue;
        if (r.wire(i).present) return r.fail(std::string(name) + " is named twice");
        r.wire(i).present = true;
        r.codes[i] = code;
    }
    return true;
}

std::string no_value_at_0(const reading& r, int i) {
    return std::string(wire_names[i]) +
           (r.unknown_at_0[i] ? " is unknown (x) at time 0, where the replay needs its value"
                              : " has no value at time 0");
}

// "#1234": a time in the dump's unit, as whole milliseconds and what falls
// short of the next, digit by digit so that no unit's time overflows.
bool read_time(reading& r, std::string_view word) {
    const std::string_view digits = word.substr(1);
    if (digits.empty()) return r.fail(quoted(word) + " is not a time");
    std::int64_t ms = 0;
    std::int64_t rest = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return r.fail(quoted(word) + " is not a time");
        rest = rest * 10 + (c - '0');
        ms = ms * 10 + rest / r.per_ms;
        rest %= r.per_ms;
        if (ms > dump_latest_ms) return r.fail(quoted(word) + " is later than the most a dump may last");
    }
    if (ms > dump_latest_ms / r.times_ms) return r.fail(quoted(word) + " is later than the most a dump may last");
    ms *= r.times_ms;
    if (r.timed && (ms < r.at_ms || (ms == r.at_ms && rest < r.at_rest)))
        return r.fail(quoted(word) + " goes back in time");
    // Past time 0, every wire of the safe has a value.
    for (int i = 0; (ms > 0 || rest > 0) && i < wire_count; ++i)
        if (r.wire(i).present && !r.known[i]) return r.fail(no_value_at_0(r, i));
    r.at_ms = ms;
    r.at_rest = rest;
    r.timed = true;
    return true;
}

// One wire's value from code on: 0, 1, or unknown (x, z).
bool take_value(reading& r, char value, std::string_view code) {
    for (int i = 0; i < wire_count; ++i) {
        if (!r.wire(i).present || code != r.codes[i]) continue;
        // At time 0 a simulator may give a wire as unknown before its value.
        if ((value != '0' && value != '1') && r.at_ms == 0 && r.at_rest == 0) {
            // What it was given before, all at time 0, no longer counts.
            r.wire(i).edges.clear();
            r.known[i] = false;
            r.unknown_at_0[i] = true;
            continue;
        }
        if (value != '0' && value != '1')
            return r.fail(std::string(wire_names[i]) + " is unknown from " + seconds_text(r.at_ms) +
                          " s: a gap, where changes were lost, so the run is not whole");
        const bool v = value == '1';
        dump_wire& wire = r.wire(i);
        if (!r.known[i]) {
            wire.initial = v;
        } else if (v != r.value[i]) {
            wire.edges.push_back({r.at_ms, v});
        }
        r.known[i] = true;
        r.value[i] = v;
    }
    return true;
}

bool is_value(char c) {
    return c == '0' || c == '1' || c == 'x' || c == 'X' || c == 'z' || c == 'Z';
}

// A change after the definitions: "1!", or "b1 !" and "r0.5 !" for wider
// and real wires.
bool read_change(reading& r, std::string_view word) {
    if (!r.definitions_over) return r.fail(quoted(word) + " before $enddefinitions");
    const char first = word[0];
    if (is_value(first)) {
        if (word.size() < 2) return r.fail(quoted(word) + " names no wire");
        return take_value(r, first, word.substr(1));
    }
    const std::string_view code = r.in.next();
    if (code.empty()) return r.fail(quoted(word) + " names no wire");
    // A one-bit wire written as a vector is still that wire.
    const char bit = word.size() == 2 && is_value(word[1]) ? word[1] : 'x';
    for (int i = 0; i < wire_count; ++i) {
        if (!r.wire(i).present || code != r.codes[i]) continue;
        if (first == 'r' || first == 'R') return r.fail(std::string(wire_names[i]) + " takes a real value");
        if (word.size() != 2) return r.fail(std::string(wire_names[i]) + " takes more than one bit");
    }
    return take_value(r, bit, code);
}

bool read_word(reading& r, std::string_view word) {
    // A wire or a unit declared among the changes would change what came before.
    if ((word == "$timescale" || word == "$var" || word == "$enddefinitions") && r.definitions_over)
        return r.fail(quoted(word) + " after $enddefinitions");
    if (word == "$timescale") return read_timescale(r);
    if (word == "$var") return read_var(r);
    if (word == "$enddefinitions") {
        if (!skip_to_end(r)) return false;
        r.definitions_over = true;
        return true;
    }
    // The commands of the value changes stand around them, and close with a
    // bare $end.
    if (word == "$dumpvars" || word == "$dumpall" || word == "$dumpon" || word == "$dumpoff" || word == "$end")
        return r.definitions_over || r.fail(quoted(word) + " before $enddefinitions");
    // The mark of a dump played in virtual time counts among the definitions,
    // where the dump says what it is.
    if (word == "$comment") {
        std::string text;
        if (!skip_to_end(r, &text, " ")) return false;
        if (!r.definitions_over && text == vcd_virtual_time_comment) r.record.virtual_time = true;
        return true;
    }
    if (word[0] == '$') return skip_to_end(r);  // $date, $version, $scope, $upscope...
    if (word[0] == '#') {
        if (!r.definitions_over) return r.fail(quoted(word) + " before $enddefinitions");
        return read_time(r, word);
    }
    if (is_value(word[0]) || word[0] == 'b' || word[0] == 'B' || word[0] == 'r' || word[0] == 'R')
        return read_change(r, word);
    return r.fail(quoted(word) + " is not part of a dump");
}

// The power low in each millisecond of a cut: a fall, and every millisecond
// after it up to the return (or the one after the fall, where the dump ends
// with the power off).
bool read_cuts(reading& r) {
    const dump_wire& power = r.record.power;
    if (!power.present) return true;
    if (!power.initial) return r.fail("the power is off at time 0, where the safe starts");
    for (std::size_t i = 0; i < power.edges.size(); ++i) {
        const dump_edge& e = power.edges[i];
        if (e.value) continue;
        const std::int64_t back = i + 1 < power.edges.size() ? power.edges[i + 1].at_ms : e.at_ms + 1;
        if (back - e.at_ms > dump_power_off_longest_ms)
            return r.fail("the power is off from " + seconds_text(e.at_ms) +
                          " s for more than a second: the safe starts again in a cut's millisecond");
        // A cut and the return in one millisecond are still a cut, and one
        // millisecond has one cut however often the wire falls in it.
        std::vector<std::int64_t>& cuts = r.record.cuts_ms;
        for (std::int64_t at = e.at_ms; at < std::max(back, e.at_ms + 1); ++at)
            if (cuts.empty() || at > cuts.back()) cuts.push_back(at);
    }
    return true;
}

}  // namespace

std::size_t byte_order_mark_length(std::string_view text) {
    return text.substr(0, byte_order_mark.size()) == byte_order_mark ? byte_order_mark.size() : 0;
}

bool looks_like_dump(std::string_view text) {
    std::size_t i = byte_order_mark_length(text);
    while (i < text.size() && is_blank(text[i])) ++i;
    return i < text.size() && text[i] == '$';
}

bool read_dump(std::string_view text, dump_record& record, dump_fault& fault) {
    record = {};
    if (text.size() > dump_max_bytes) {
        fault = {0, "larger than " + std::to_string(dump_max_bytes / (1024 * 1024)) +
                        " MiB, the most a dump may hold"};
        return false;
    }
    reading r{.in = {.text = text.substr(byte_order_mark_length(text))}, .record = record, .fault = fault};
    for (std::string_view w = r.in.next(); !w.empty(); w = r.in.next())
        if (!read_word(r, w)) return false;
    // What is missing is missing from the whole text.
    r.in.word_line = 0;
    if (!r.definitions_over) return r.fail("no $enddefinitions: not a dump");
    if (!r.timescale_read) return r.fail("no $timescale: the dump's times have no unit");
    if (!record.button.present) return r.fail("no wire named button: nothing to press");
    for (int i = 0; i < wire_count; ++i)
        if (r.wire(i).present && !r.known[i]) return r.fail(no_value_at_0(r, i));
    record.end_ms = r.at_ms;
    return read_cuts(r);
}
