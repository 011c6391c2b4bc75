// The dump of a run in the terminal (--vcd): the button as the platform took
// it, the lamp and the lock as the panel drew them, at their real times.
//
// Recording must not disturb the safe: a change is handed over in a few
// stores to a fixed ring, never waits and never allocates, and a writer
// thread formats and writes the ring's changes once a second. Every
// way out finishes the file from where it stands, in a signal handler if
// need be. Times are microseconds on the backend's monotonic clock; the
// dump's time 0 is the panel's first status line, the start screen.
//
// A ring that fills (a file whose reader stopped reading) drops changes; the
// dump then marks the gap at the first change it lost, with every wire
// unknown, and gives every wire's value again where recording resumed.
//
// OS-neutral: the backend of each operating system opens the files (its
// open_dump and open_scenario, platform/backend.h), gives the sinks that
// write them, runs the
// writer thread with no signal to handle, and calls recording_finish() on
// every way out.
#pragma once

#include <cstdint>

#include "waveform/key_trace.h"
#include "waveform/vcd.h"

// People press a button a few times a second and the lamp blinks at most
// twenty times a second; a ring of this many changes rides out a file that
// stalls for a minute.
inline constexpr std::uint32_t recording_ring_size = 4096;

// What the $comment of a gap says.
inline constexpr char recording_gap_words[] = "changes lost here: the file took too long to write";

// Starts recording into sink, which must be safe in a signal handler: writes
// the dump's definitions at once, so that the caller can see whether the file
// takes them.
void recording_start(vcd_sink sink, const char* version);

// Starts saving the run's presses and releases as a scenario into sink,
// which must be safe in a signal handler, with the dump or without one:
// writes the scenario's head at once, so that the caller can see whether the
// file takes it. The scenario takes the button's edges where the dump puts
// them, and ends where the run ends; a gap ends it there, with a comment,
// since the presses after it are not whole.
void recording_save_scenario(vcd_sink sink, const char* version);

bool recording_on();

// A change, handed over from the safe's thread. Never blocks. A change that
// finds the ring full is dropped, and the gap marked when one fits again. A
// button held by the bytes a terminal repeats comes with the moment silence
// will release it (else no_release_due_us): the dump releases it there,
// unless a later call says otherwise first.
void recording_button(bool down, std::int64_t at_us, std::int64_t release_due_us);
void recording_panel(bool lamp_lit, bool lock_closed, std::int64_t at_us);

// One turn of the writer: takes the ring's changes into the file.
void recording_write_pending();

// The writer thread's body: a turn once a second, until recording_finish()
// takes over.
void recording_write_forever();

struct recording_outcome {
    bool ended = true;        // false: a write of the writer held the file past the wait,
                              // and the dump stops where that write stopped
    std::uint32_t gaps = 0;   // how often the ring filled and changes were lost
};

// Writes what the ring still holds and the moment the run ended, at_us, then
// stops recording. Safe in a signal handler, and once only: later calls wait
// for the first and report nothing. Waits a bounded time for a write of the
// writer thread already under way.
recording_outcome recording_finish(std::int64_t at_us);

// Forgets everything, as at start-up: for a program that records more than
// one run, such as a test or a fuzzer. Only with no writer thread running.
void recording_reset();
