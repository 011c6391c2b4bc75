// A Value Change Dump of the safe read back: text in, the edges of its
// button, lamp and lock out. It reads what --vcd, the web page's download and
// the board's player write, and any other dump that names the three wires,
// so that --play (and the page) can play a real run again.
//
// Pure code: no OS header and no file; the caller reads the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The latest time a dump may name, in milliseconds: as much as a scenario.
inline constexpr std::int64_t dump_latest_ms = 1'000'000'000;
// The most a dump may hold; as much as a scenario, for the same reasons.
inline constexpr std::size_t dump_max_bytes = 32 * 1024 * 1024;

// A wire takes a value (1: down, lit, closed) at a millisecond from the start
// screen.
struct dump_edge {
    std::int64_t at_ms;
    bool value;
};

struct dump_wire {
    bool present = false;  // the dump declares it
    bool initial = false;  // its value at time 0
    // Each change of value, in order; two may share a millisecond.
    std::vector<dump_edge> edges;
};

// The longest the power may stay off in a dump: it is low only in the
// milliseconds of the cuts, one a millisecond at most.
inline constexpr std::int64_t dump_power_off_longest_ms = 1000;

struct dump_record {
    dump_wire button;
    dump_wire lamp;
    dump_wire lock;
    dump_wire power;
    std::int64_t end_ms = 0;  // the last time the dump names: where the run ended
    // Played in virtual time (the mark of waveform/vcd.h among the
    // definitions): its pauses were exact, so its replay must be.
    bool virtual_time = false;
    // Each millisecond the power was cut in, in order: every millisecond the
    // power wire is low.
    std::vector<std::int64_t> cuts_ms;
};

// What is wrong, and on which line of the text (0: the whole text). The words
// quote the text only in printable ASCII, cut short.
struct dump_fault {
    std::int64_t line = 0;
    std::string what;
};

// How many bytes of the text a UTF-8 byte-order mark takes at its start: 3
// or 0. An editor on Windows may put one before a dump or a scenario.
std::size_t byte_order_mark_length(std::string_view text);

// Whether the text means to be a dump: its first word (after a byte-order
// mark) begins with '$', as every dump's first declaration does and no
// scenario's line can.
bool looks_like_dump(std::string_view text);

// Reads a whole dump, after a byte-order mark if it has one; its lines end
// with CR, LF or both. False, with the first fault, when the text is larger
// than dump_max_bytes or is not a dump of one-bit wires with a unit of time
// (1, 10 or 100 s, ms, us, ns, ps or fs; read to the millisecond) and times
// that never go back; when no wire is named button; when a wire or a unit is
// declared after $enddefinitions; when a wire named button, lamp or lock is
// wider than one bit, is named twice by two identifiers (one signal seen
// from two scopes is one wire), has no value at time 0 (x there until
// then), or becomes unknown later (x or z: a gap, where the recorder lost
// changes, so the run is not whole); or when a time is later than
// dump_latest_ms; or when the power is off at time 0 or for longer than
// dump_power_off_longest_ms. Other wires are read past, and so is every
// $comment but the mark of a dump played in virtual time.
bool read_dump(std::string_view text, dump_record& record, dump_fault& fault);
