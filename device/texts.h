// The panel's layout, the same in every language; the words are each
// language's own (device/translation.h), kept in UTF-8 and left in flash:
// the panel converts them as it writes, where the terminal takes another
// encoding, and keeps only the status line's lamp and lock texts converted.
// Each of those has a width in columns that every rewrite of the status line
// relies on: both lamp texts take two columns and both lock texts six, so a
// rewrite covers the previous line exactly and nothing has to be erased.
#pragma once

// The status line is the lamp's text and the lock's, each after a gap of
// four spaces, and a carriage return that brings the cursor back for the
// next rewrite: ASCII, the same bytes in every encoding the panel writes.
inline constexpr char status_gap[] = "    ";
inline constexpr char status_end[] = "\r";

inline constexpr int lamp_text_columns = 2;
inline constexpr int lock_text_columns = 6;
