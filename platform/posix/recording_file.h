// The dump of a run in the terminal, on POSIX: the file, its writer thread,
// and the end of the file on every way out.
#pragma once

// Writes the rest of the dump and the moment the run ended. Safe in a signal
// handler; once only.
void recording_file_finish();
