// --play: the safe run through a scenario in virtual time, with no terminal,
// its panel printed as a timeline and, with --vcd, dumped as a waveform.
#pragma once

// Reads the scenario in path ("-": standard input), and only when all of it
// reads well plays it. Prints one line for each change of the lamp or the
// lock: the time in seconds from the start screen, the lamp (lit or dark)
// and the lock (closed or open); then each unmet expectation on standard
// error as "FILE:LINE: expected ...". Returns the exit status: 0; 1 when a
// file could not be read or written (a dump whose file takes not even its
// definitions is said in place of the whole timeline); 2, with "FILE:LINE: what is wrong" on
// standard error, when the scenario is wrong, too large or the dump's own
// file; 3 when an expectation was not met.
int play_scenario(const char* path, const char* vcd_path);
