// Standard output as the safe writes it.
#pragma once

// Unbuffered when standard output is a terminal, so every status line shows
// the moment it is set; fully buffered in 512-byte blocks otherwise.
void output_start();

// Writes the status line again, as it was last written: after a stop the
// shell has written over it.
void output_redraw_status();
