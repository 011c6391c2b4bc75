// Standard output as the safe writes it.
#pragma once

// True when standard output is a console: it then gets UTF-16, and is
// unbuffered so every status line shows the moment it is set. Otherwise it
// gets bytes, in 512-byte blocks.
bool output_start();

bool output_is_console();

// How many columns the console draws the UTF-8 text in: written at the start
// of the line, the text leaves the cursor that far along, and is wiped out
// again. 0 when the console does not say.
int output_console_columns_of(const char* utf8);
