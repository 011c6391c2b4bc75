// Reads back a Value Change Dump of the safe the way a waveform viewer does,
// strictly enough that a dump a viewer would stumble on fails here.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

struct vcd_change {
    std::int64_t at_ms;
    std::string wire;
    bool value;
    bool unknown = false;  // x: the value is not known from here on
    bool operator==(const vcd_change&) const = default;
};

struct vcd_comment {
    std::int64_t at_ms;
    std::string text;
    bool operator==(const vcd_comment&) const = default;
};

void PrintTo(const vcd_change& c, std::ostream* os);

struct vcd_dump {
    std::string timescale;
    std::map<std::string, bool> initial;  // by wire name, from $dumpvars
    std::vector<vcd_change> changes;      // after $dumpvars, in order
    std::int64_t last_time_ms = -1;       // the last timestamp
    std::vector<vcd_comment> comments;    // after the definitions, with their times
};

// False, with the reason, when the text is not a dump of one-bit wires with
// timestamps that never go backwards and a value for every wire at time 0.
bool read_vcd(const std::string& text, vcd_dump& dump, std::string& why);

// The changes of one wire.
std::vector<vcd_change> changes_of(const vcd_dump& dump, const std::string& wire);
