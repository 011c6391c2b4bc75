// The safe's lamp and lock, and the terminal that shows them: a guide and a
// header printed once, then one status line rewritten in place on every set.
#pragma once

#include <cstddef>

// Start-up: converts the status line's texts to the terminal's encoding, as
// platform_text_form() gives it, and puts the lamp and the lock indicator in
// their initial states. False when a text cannot be shown in that encoding.
bool panel_start();

// The texts of the language chosen since (choose_translation()), converted
// as panel_start() converts them, while the lamp and the lock stay as they
// are: for a page whose user switches language while the safe runs, which
// then shows the start screen again. False as panel_start() says it.
bool panel_change_language();

void redraw_status();

// The status line as redraw_status() would write it for this lamp and lock,
// without its carriage return, into out: for texts that show the panel
// rather than run it. Needs panel_start(). Returns its length, or -1 when it
// does not fit.
int status_line_text(int lamp_on, int lock_closed, char* out, std::size_t capacity);
void set_lamp_indicator(int on);
void set_lock_indicator(int closed);

// The guide and the header, written from the texts themselves in pieces,
// then the status line.
void show_start_screen();
