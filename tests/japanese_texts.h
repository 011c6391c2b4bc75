// The safe's own Japanese texts under the names the tests of the Japanese
// screen use, from the translation every build keeps.
#pragma once

#include "device/texts.h"
#include "device/translation.h"

inline const translation& japanese = *translation_named("ja");
inline const char* const guide_text = japanese.guide;
inline const char* const start_screen_heading = japanese.heading;
inline const char* const lamp_lit_text = japanese.lamp_lit;
inline const char* const lamp_dark_text = japanese.lamp_dark;
inline const char* const lock_closed_text = japanese.lock_closed;
inline const char* const lock_open_text = japanese.lock_open;
