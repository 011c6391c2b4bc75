// A Value Change Dump of the safe: the button, the lamp and the lock as three
// one-bit wires (1: down, lit, closed), in steps of one millisecond, as
// GTKWave, Surfer and every other waveform viewer read it.
//
// A run played in virtual time (--play, the board's player) says so in a
// $comment among the definitions, since its pauses are exact and its replay
// must be too, and has a fourth wire, power (1: on), low in each millisecond
// in which the power was cut: the safe starts again in the cut's own
// millisecond, so the wire comes back in the next.
//
// Within one millisecond only where each wire ends up is written: the dump's
// resolution cannot show a change and its undoing in the same step, and a
// viewer would draw a step with two values as a glitch or not at all. So a
// change undone within its millisecond leaves no trace here: a caller that
// must show one (a press and its release, the lamp's flash when --play
// plays it) puts the undoing in the next step.
//
// Pure code, and safe in a signal handler: no heap, no stdio, no lock. The
// text goes out through a sink the caller gives.
#pragma once

#include <cstddef>
#include <cstdint>

enum class vcd_wire { button, lamp, lock, power };
inline constexpr int vcd_wire_count = 4;
// What a dump played in virtual time says of itself, word for word.
inline constexpr const char* vcd_virtual_time_comment = "played in virtual time: every pause exact";

using vcd_sink = void (*)(const char* bytes, std::size_t length);

struct vcd_writer {
    vcd_sink sink;
    int wires;  // how many it declares: the power's only in virtual time
    std::int64_t step_ms;  // the step being gathered
    bool value[vcd_wire_count];    // where each wire is in that step
    bool written[vcd_wire_count];  // what the dump shows so far
    std::int64_t time_written;     // the last time written
    // Since a gap: the dump shows every wire as unknown (x), and no value
    // is written until recording resumes.
    bool unknown;
    bool resuming;  // the step being gathered writes every wire
};

// Writes the definitions and every wire's value at time 0: a real run's
// three wires, or with virtual_time the mark and the power, on.
void vcd_begin(vcd_writer& w, vcd_sink sink, const char* version, bool button, bool lamp_lit,
               bool lock_closed, bool virtual_time = false);

// A wire takes a value at at_ms; a time before the step being gathered counts
// as that step.
void vcd_set(vcd_writer& w, std::int64_t at_ms, vcd_wire wire, bool value);

// The changes from from_ms on were lost (why says how, for a $comment): every
// wire shows x from there, rather than a value it may no longer have, until
// vcd_resume. A gap from a millisecond that already shows values starts in
// the next one.
void vcd_gap(vcd_writer& w, std::int64_t from_ms, const char* why);

// Recording resumes at at_ms with every wire's value as it then is; a
// resumption within the gap's own millisecond goes in the next one, so that
// the gap shows. Later vcd_set calls in that step still count.
void vcd_resume(vcd_writer& w, std::int64_t at_ms, bool button, bool lamp_lit, bool lock_closed);

// Writes what the last step gathered, then the time at_ms, so that a viewer
// shows the last values up to the moment the run ended.
void vcd_end(vcd_writer& w, std::int64_t at_ms);
