// The dump of a run in the console, on Windows: the file, its writer thread,
// and the end of the file on every way out.
#pragma once

// Writes the rest of the dump and the moment the run ended. Safe from the
// console's handler thread; once only.
void recording_file_finish();
