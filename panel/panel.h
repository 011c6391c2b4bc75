// The safe's lamp and lock, and the terminal that shows them: a guide and a
// header printed once, then one status line rewritten in place on every set.
#pragma once

// Start-up: converts the texts to the terminal's encoding and puts the lamp,
// the lock and the lock indicator in their initial states. False when a text
// cannot be shown in that encoding.
bool panel_start();

void redraw_status();
void set_lamp_indicator(int on);
void set_lock_indicator(int closed);
void show_start_screen();

void lock_safe();
void unlock_safe();
int is_locked();
