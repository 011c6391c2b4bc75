#include "waveform/dump_wires.h"

void dump_wires_begin(dump_wires& d, vcd_sink sink, const char* version, bool lamp_lit, bool lock_closed) {
    d = {};
    d.button_edge_ms = d.lamp_edge_ms = -1;
    d.lamp_lit = lamp_lit;
    vcd_begin(d.vcd, sink, version, false, lamp_lit, lock_closed);
}

std::int64_t dump_wires_button(dump_wires& d, std::int64_t at_ms, bool down) {
    if (at_ms <= d.button_edge_ms) at_ms = d.button_edge_ms + 1;
    vcd_set(d.vcd, at_ms, vcd_wire::button, down);
    // Where it went: a time behind the step being gathered joins that step.
    d.button_edge_ms = d.vcd.step_ms;
    return d.vcd.step_ms;
}

std::int64_t dump_wires_lamp(dump_wires& d, std::int64_t at_ms, bool lit) {
    const bool changes = lit != d.lamp_lit;
    if (changes && at_ms == d.lamp_edge_ms) at_ms = d.lamp_edge_ms + 1;
    vcd_set(d.vcd, at_ms, vcd_wire::lamp, lit);
    if (changes) d.lamp_edge_ms = d.vcd.step_ms;
    d.lamp_lit = lit;
    return d.vcd.step_ms;
}

std::int64_t dump_wires_lock(dump_wires& d, std::int64_t at_ms, bool closed) {
    vcd_set(d.vcd, at_ms, vcd_wire::lock, closed);
    return d.vcd.step_ms;
}

void dump_wires_resume(dump_wires& d, std::int64_t at_ms, bool button, bool lamp_lit, bool lock_closed) {
    vcd_resume(d.vcd, at_ms, button, lamp_lit, lock_closed);
    d.button_edge_ms = d.lamp_edge_ms = d.vcd.step_ms;
    d.lamp_lit = lamp_lit;
}
