// The console the safe runs in: its input buffer, where the button is read
// from whatever standard input is, and the modes that must be put back as
// they were found however the program ends.
#pragma once

#include <windows.h>

// Opens CONIN$ and CONOUT$. False when the process has no console.
bool console_open();

HANDLE console_input();

// Turns off line input and echo and Quick Edit, keeps processed input (so
// Ctrl+C and Ctrl+Break still reach the handler), and makes sure every mode
// is put back on exit, Ctrl+C, Ctrl+Break, closing the window, logoff and
// shutdown.
void console_take();

// Puts every mode back as console_take() found it. Safe to call more than
// once and from the console's handler thread.
void console_restore();
