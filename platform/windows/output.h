// Standard output as the safe writes it.
#pragma once

// True when standard output is a console: it then gets UTF-16, and is
// unbuffered so every status line shows the moment it is set. Otherwise it
// gets bytes, in 512-byte blocks.
bool output_start();

// Writes UTF-8 text to the console and tells the column the cursor ends in:
// how wide the console drew it, when written from the line's start.
int output_console_columns_of(const char* utf8);
