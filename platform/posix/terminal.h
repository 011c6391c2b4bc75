// The controlling terminal: where the button is read from, whatever standard
// input and output are, and what must be put back as it was found however the
// program ends or stops.
#pragma once

#include <signal.h>

#include <cstddef>

#include "platform/vt/keyboard.h"

// Opens /dev/tty. False, with errno set, when the process has no terminal.
bool terminal_open();

// The terminal's file descriptor, open for reading and writing, non-blocking.
int terminal_fd();

// Turns off echo and line editing, and makes sure the terminal is put back as
// it was found on exit, on every fatal keyboard or hang-up signal and on a
// stop. Keyboard signals stay on, so Ctrl+C still interrupts.
void terminal_take();

// Holds back, or lets through, the signals that stop the program or take the
// terminal back, while the terminal is being set up.
void terminal_hold_signals(bool hold);

// Those signals: the fatal ones, a stop and a continue.
const sigset_t& terminal_signal_set();

// Writes all of bytes to the terminal; false when the terminal refused them.
// Safe in a signal handler.
bool terminal_write(const char* bytes, std::size_t length);

// Raises what the terminal driver raises for the key: with key events on,
// the driver never sees Ctrl+C, Ctrl+\ or Ctrl+Z.
void terminal_act_on(job_key key);

// What start-up switched on beyond the modes, for every way out to switch
// off and every continue to switch on again.
void terminal_note_switched_on(const vt_switched_on& on);

// True once after the program was continued from a stop, when whatever it
// shows must be drawn again.
bool terminal_continued();

// The terminal has gone away (closed or hung up): puts back what can still be
// put back and ends the process.
[[noreturn]] void terminal_gone();
