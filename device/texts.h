// The panel's texts as the user reads them, kept in UTF-8 so the source shows
// the characters. panel_start() converts them to the terminal's encoding.
// Each has a width in columns that every rewrite of the status line relies on:
// both lamp texts take two columns and both lock texts six, so a rewrite covers
// the previous line exactly and nothing has to be erased.
#pragma once

#include "platform/platform.h"

inline constexpr char status_format[] = "    %s    %s\r";
inline constexpr char start_screen_format[] = "%s\n\n  ランプ    鍵\n";

inline constexpr auto& lamp_lit_text = lamp_glyph;  // "●"
inline constexpr char lamp_dark_text[] = "－";
inline constexpr char lock_closed_text[] = " [閉] ";
inline constexpr char lock_open_text[] = "[ 開 ]";

inline constexpr int lamp_text_columns = 2;
inline constexpr int lock_text_columns = 6;
