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
// OS-neutral: the backend of each operating system opens the file (its
// open_dump, platform/backend.h), gives the sink that writes it, runs the writer thread with no signal to handle, and
// calls recording_finish() on every way out.
#pragma once

#include <cstdint>

#include "waveform/key_trace.h"
#include "waveform/vcd.h"

// Starts recording into sink, which must be safe in a signal handler: writes
// the dump's definitions at once.
void recording_start(vcd_sink sink, const char* version);

bool recording_on();

// A change, handed over from the safe's thread. Never blocks. A change that
// finds the ring full (the file's disk stalled for minutes) is dropped. A
// button held by the bytes a terminal repeats comes with the moment silence
// will release it (else no_release_due_us): the dump releases it there,
// unless a later call says otherwise first.
void recording_button(bool down, std::int64_t at_us, std::int64_t release_due_us);
void recording_panel(bool lamp_lit, bool lock_closed, std::int64_t at_us);

// The writer thread's body: takes the ring's changes into the file, once a
// second, until recording_finish() takes over.
void recording_write_forever();

// Writes what the ring still holds and the moment the run ended, at_us, then
// stops recording. Safe in a signal handler, and once only: later calls do
// nothing. Waits for a write of the writer thread already under way.
void recording_finish(std::int64_t at_us);
