// The panel's texts as the user reads them, kept in UTF-8 so the source shows
// the characters, and left in flash: the panel converts them as it writes,
// where the terminal takes another encoding, and keeps only the status
// line's lamp and lock texts converted. Each of those has a width in columns
// that every rewrite of the status line relies on: both lamp texts take two
// columns and both lock texts six, so a rewrite covers the previous line
// exactly and nothing has to be erased.
#pragma once

#include "platform/text/text_encoding.h"

// The status line is the lamp's text and the lock's, each after a gap of
// four spaces, and a carriage return that brings the cursor back for the
// next rewrite: ASCII, the same bytes in every encoding the panel writes.
inline constexpr char status_gap[] = "    ";
inline constexpr char status_end[] = "\r";

// The start screen is the guide (guide_text.h), then a blank row and the
// headings of the lamp and the lock, above the status line.
inline constexpr char start_screen_heading[] = "\n\n  ランプ    鍵\n";

inline constexpr auto& lamp_lit_text = lamp_glyph;  // "●"
inline constexpr char lamp_dark_text[] = "－";
inline constexpr char lock_closed_text[] = " [閉] ";
inline constexpr char lock_open_text[] = "[ 開 ]";

inline constexpr int lamp_text_columns = 2;
inline constexpr int lock_text_columns = 6;
