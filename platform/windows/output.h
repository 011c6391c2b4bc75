// Standard output as the safe writes it.
#pragma once

#include <cstddef>

// Looks at standard output: true when it is a console, which then gets
// UTF-16; otherwise it gets bytes. Until output_start(), every write goes out
// at once, as the help's must.
bool output_choose();

// From here on, a file or a pipe gets its bytes in 512-byte blocks; a console
// stays unbuffered, so every status line shows the moment it is set.
void output_start();

bool output_is_console();

// Writes the program's UTF-8 words to standard output (stream 1) or standard
// error (2) when that is a console, as UTF-16; false, writing nothing, when
// it is not.
bool output_words_to_console(int stream, const char* utf8, std::size_t length);

// How many columns the console draws the UTF-8 text in: written at the start
// of the line, the text leaves the cursor that far along, and is wiped out
// again. 0 when the console does not say.
int output_console_columns_of(const char* utf8);
