// The controlling terminal: where the button is read from, whatever standard
// input and output are.
#pragma once

// Opens /dev/tty. False, with errno set, when the process has no terminal.
bool terminal_open();

// The terminal's file descriptor, open for reading and writing.
int terminal_fd();

// Turns off echo and line editing until the process ends, and makes sure the
// terminal is put back as it was found on exit and on every fatal keyboard or
// hang-up signal. Keyboard signals stay on, so Ctrl+C still interrupts.
void terminal_take();
