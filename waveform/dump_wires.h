// The button, the lamp and the lock as every dump of the safe shows them,
// and where each change lands in its steps of one millisecond: the terminal's
// recorder, the page's download and its strip, and --play all go through it.
//
// A step keeps only where each wire ends up (waveform/vcd.h), so a change
// undone within its millisecond would leave no trace. Two such changes are
// things a person did or saw, and must show:
// - a press and its release taken in one millisecond (a console that reports
//   a typed key as both at once, a terminal or a page whose two events came
//   in one read): the safe counts the press, so the dump shows it. Every edge
//   of the button goes after the one before, so that each press counted
//   shows, however many came at once;
// - the lamp lit and put out in one millisecond (the poll that sees a press
//   just as it is let go, the first look after the penalty): the panel showed
//   it, so the dump shows it one millisecond wide. Only the change that
//   follows one in its own millisecond moves, so that the lamp runs at most
//   a millisecond behind: a third change within it joins the second's step.
// The lock is left to its step: the only lock undone within one is the start
// screen's, closed for no time at all before the safe shows it open.
// The power, in a dump played in virtual time, is low in the millisecond of
// each cut and comes back in the next, unless that one has a cut too.
//
// Pure code, and safe in a signal handler, as the writer is.
#pragma once

#include <cstdint>

#include "waveform/vcd.h"

struct dump_wires {
    vcd_writer vcd;
    std::int64_t button_edge_ms;  // the step the button last changed in
    bool lamp_lit;                // as the dump shows it
    std::int64_t lamp_edge_ms;    // the step the lamp last changed in
    std::int64_t power_back_ms;   // the step the power comes back in; -1: it is on
};

// Writes the definitions and time 0, with the button up; with virtual_time,
// the mark and the power wire (vcd_begin).
void dump_wires_begin(dump_wires& d, vcd_sink sink, const char* version, bool lamp_lit, bool lock_closed,
                      bool virtual_time = false);

// A wire takes a value at at_ms. Each returns the step the change went in,
// which is where a drawing of the dump puts it.
std::int64_t dump_wires_button(dump_wires& d, std::int64_t at_ms, bool down);
std::int64_t dump_wires_lamp(dump_wires& d, std::int64_t at_ms, bool lit);
std::int64_t dump_wires_lock(dump_wires& d, std::int64_t at_ms, bool closed);
// The power is cut at at_ms, and the safe starts again in that millisecond.
void dump_wires_cut(dump_wires& d, std::int64_t at_ms);
// Writes what is gathered and the time at_ms, or the power's return if that
// is later.
void dump_wires_end(dump_wires& d, std::int64_t at_ms);

// Recording resumes after a gap with every wire as it then is (vcd_resume):
// the next change of the button or the lamp goes after that step.
void dump_wires_resume(dump_wires& d, std::int64_t at_ms, bool button, bool lamp_lit, bool lock_closed);
