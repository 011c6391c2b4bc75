// --play: the safe run through a scenario or a dump of a run in virtual
// time, with no terminal, its panel printed as a timeline and, with --vcd,
// dumped as a waveform.
#pragma once

// Reads the file in path ("-": standard input): a dump when its first word
// begins with '$', else a scenario; only when all of it reads well plays it.
// Prints one line for each change of the lamp or the lock: the time in
// seconds from the start screen, the lamp (lit or dark) and the lock (closed
// or open). Then, on standard error, each unmet expectation of a scenario as
// "FILE:LINE: expected ...", or the first place where a dump's lamp or lock
// and the replay's part, each edge held by its delay since the one before
// within tolerance milliseconds (as typed; nullptr for the default), as "FILE: lamp lit at 12.345 s in the dump, dark in the
// replay". Returns the exit status: 0; 1 when a file could not be read or
// written (a dump whose file takes not even its definitions is said in place
// of the whole timeline); 2, with "FILE:LINE: what is wrong" on standard error, when the
// scenario or the dump is wrong (a dump with a gap, or with no button), too
// large or the dump's own file, or the tolerance is not milliseconds or is
// given with a scenario; 3 when
// an expectation was not met or the replay parted from the dump.
int play_scenario(const char* path, const char* vcd_path, const char* tolerance);

// Whether two paths name one file, whether or not it exists yet: a file
// written under both names would lose what the first wrote.
bool names_one_file(const char* first, const char* second);
