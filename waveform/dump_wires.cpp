/*
 * Lays the safe's button, lamp, lock and power changes into the vcd writer's one-millisecond
 * steps, moving a button or lamp edge forward where it would merge with the change before. Each
 * setter first writes a pending power return whose step has come, then sets its wire and returns
 * the step used; dump_wires_begin must come first and dump_wires_end last.
 */
#include "waveform/dump_wires.h"

namespace {

// The power back, once the run has come to its step.
void power_back_by(dump_wires& d, std::int64_t at_ms) {
    // -1 means the power is on; the return is written only once a change reaches its step.
    if (d.power_back_ms < 0 || at_ms < d.power_back_ms) return;
    vcd_set(d.vcd, d.power_back_ms, vcd_wire::power, true);
    d.power_back_ms = -1;
}

}  // namespace

void dump_wires_begin(dump_wires& d, vcd_sink sink, const char* version, bool lamp_lit, bool lock_closed,
                      bool virtual_time) {
    d = {};
    d.button_edge_ms = d.lamp_edge_ms = d.power_back_ms = -1;
    d.lamp_lit = lamp_lit;
    vcd_begin(d.vcd, sink, version, false, lamp_lit, lock_closed, virtual_time);
}

std::int64_t dump_wires_button(dump_wires& d, std::int64_t at_ms, bool down) {
    // Two button edges asked at 5 ms land at 5 and 6.
    if (at_ms <= d.button_edge_ms) at_ms = d.button_edge_ms + 1;
    power_back_by(d, at_ms);
    vcd_set(d.vcd, at_ms, vcd_wire::button, down);
    // Where it went: a time behind the step being gathered joins that step.
    d.button_edge_ms = d.vcd.step_ms;
    return d.vcd.step_ms;
}

std::int64_t dump_wires_lamp(dump_wires& d, std::int64_t at_ms, bool lit) {
    const bool changes = lit != d.lamp_lit;
    // A lamp call that changes nothing keeps its time.
    if (changes && at_ms == d.lamp_edge_ms) at_ms = d.lamp_edge_ms + 1;
    power_back_by(d, at_ms);
    vcd_set(d.vcd, at_ms, vcd_wire::lamp, lit);
    if (changes) d.lamp_edge_ms = d.vcd.step_ms;
    d.lamp_lit = lit;
    return d.vcd.step_ms;
}

std::int64_t dump_wires_lock(dump_wires& d, std::int64_t at_ms, bool closed) {
    power_back_by(d, at_ms);
    vcd_set(d.vcd, at_ms, vcd_wire::lock, closed);
    return d.vcd.step_ms;
}

void dump_wires_resume(dump_wires& d, std::int64_t at_ms, bool button, bool lamp_lit, bool lock_closed) {
    vcd_resume(d.vcd, at_ms, button, lamp_lit, lock_closed);
    d.button_edge_ms = d.lamp_edge_ms = d.vcd.step_ms;
    d.lamp_lit = lamp_lit;
}

void dump_wires_cut(dump_wires& d, std::int64_t at_ms) {
    power_back_by(d, at_ms);
    vcd_set(d.vcd, at_ms, vcd_wire::power, false);
    // A second cut before this step keeps the power low.
    d.power_back_ms = d.vcd.step_ms + 1;
}

void dump_wires_end(dump_wires& d, std::int64_t at_ms) {
    const std::int64_t back = d.power_back_ms;
    power_back_by(d, back);
    // A return later than at_ms still shows, so the dump ends there.
    vcd_end(d.vcd, back > at_ms ? back : at_ms);
}
