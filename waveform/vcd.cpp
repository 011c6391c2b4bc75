/*
 * Writes a Value Change Dump through the caller's sink. vcd_begin writes the definitions and every
 * wire at time 0. vcd_set gathers a millisecond's values, and close_step writes only the wires
 * that changed, once a later step starts. vcd_gap writes x on every wire and holds back values
 * until vcd_resume, whose step writes them all. time_written keeps each time line from repeating
 * and places a gap and its resumption in later steps.
 */
#include "waveform/vcd.h"

#include <cstring>

namespace {

// One printable character names each wire in the changes.
constexpr char wire_codes[vcd_wire_count] = {'!', '"', '#', '%'};
// Same order as vcd_wire and the value arrays.
constexpr const char* wire_names[vcd_wire_count] = {"button", "lamp", "lock", "power"};

void put(const vcd_writer& w, const char* text) { w.sink(text, std::strlen(text)); }

// "#1234\n": decimal digits by hand, since snprintf is not safe in a signal
// handler.
void put_time(vcd_writer& w, std::int64_t at_ms) {
    // Recorded so that close_step writes each step's time once.
    w.time_written = at_ms;
    char text[24];
    char* end = text + sizeof text;
    char* p = end;
    *--p = '\n';
    // Digits are filled backwards from the end of the buffer; a negative time writes 0.
    std::uint64_t n = at_ms < 0 ? 0 : static_cast<std::uint64_t>(at_ms);
    do {
        *--p = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    *--p = '#';
    w.sink(p, static_cast<std::size_t>(end - p));
}

void put_change(const vcd_writer& w, int wire, char value) {
    // The lamp set to 1 gives the three bytes 1, ", line feed.
    const char change[] = {value, wire_codes[wire], '\n'};
    w.sink(change, sizeof change);
}

void put_value(const vcd_writer& w, int wire, bool value) { put_change(w, wire, value ? '1' : '0'); }

// Writes the changes the step gathered that the dump does not show yet: after
// a gap, none until recording resumes, and then every wire.
void close_step(vcd_writer& w) {
    // After a gap, nothing is written until a resumption.
    if (w.unknown && !w.resuming) return;
    for (int i = 0; i < w.wires; ++i) {
        if (w.value[i] == w.written[i] && !w.resuming) continue;
        // The time line comes before the step's first change, and only if one is written.
        if (w.time_written != w.step_ms) put_time(w, w.step_ms);
        put_value(w, i, w.value[i]);
        w.written[i] = w.value[i];
    }
    w.unknown = w.resuming = false;
}

}  // namespace

void vcd_begin(vcd_writer& w, vcd_sink sink, const char* version, bool button, bool lamp_lit,
               bool lock_closed, bool virtual_time) {
    w = {};
    w.sink = sink;
    // The power is the last wire, so three wires leave it out.
    w.wires = virtual_time ? vcd_wire_count : vcd_wire_count - 1;
    w.value[0] = w.written[0] = button;
    w.value[1] = w.written[1] = lamp_lit;
    w.value[2] = w.written[2] = lock_closed;
    w.value[3] = w.written[3] = true;
    put(w, "$version ");
    put(w, version);
    put(w, " $end\n");
    if (virtual_time) {
        put(w, "$comment ");
        put(w, vcd_virtual_time_comment);
        put(w, " $end\n");
    }
    put(w, "$timescale 1 ms $end\n$scope module safe $end\n");
    for (int i = 0; i < w.wires; ++i) {
        const char code[] = {' ', wire_codes[i], ' ', '\0'};
        put(w, "$var wire 1");
        put(w, code);
        put(w, wire_names[i]);
        put(w, " $end\n");
    }
    put(w, "$upscope $end\n$enddefinitions $end\n");
    put_time(w, 0);
    put(w, "$dumpvars\n");
    for (int i = 0; i < w.wires; ++i) put_value(w, i, w.value[i]);
    put(w, "$end\n");
}

void vcd_set(vcd_writer& w, std::int64_t at_ms, vcd_wire wire, bool value) {
    // Only a later time closes the step; a set at 3 while gathering 5 counts as 5.
    if (at_ms > w.step_ms) {
        close_step(w);
        w.step_ms = at_ms;
    }
    w.value[static_cast<int>(wire)] = value;
}

void vcd_gap(vcd_writer& w, std::int64_t from_ms, const char* why) {
    close_step(w);
    // A step that already shows values keeps them: the gap starts after it.
    if (from_ms > w.step_ms) w.step_ms = from_ms;
    // A step already written at #7 moves the gap to #8.
    if (w.step_ms <= w.time_written) w.step_ms = w.time_written + 1;
    put_time(w, w.step_ms);
    put(w, "$comment ");
    put(w, why);
    put(w, " $end\n");
    for (int i = 0; i < w.wires; ++i) put_change(w, i, 'x');
    w.unknown = true;
    w.resuming = false;
}

void vcd_resume(vcd_writer& w, std::int64_t at_ms, bool button, bool lamp_lit, bool lock_closed) {
    close_step(w);
    // A resumption at 8 after a gap written at #8 goes to #9, so the x values show.
    w.step_ms = at_ms > w.time_written ? at_ms : w.time_written + 1;
    w.value[0] = button;
    w.value[1] = lamp_lit;
    w.value[2] = lock_closed;
    w.resuming = true;
}

void vcd_end(vcd_writer& w, std::int64_t at_ms) {
    close_step(w);
    // An end no later than the last time written adds no time line.
    if (at_ms > w.time_written) put_time(w, at_ms);
}
