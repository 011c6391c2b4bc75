// The safe's one button, the space bar.
#pragma once

// Nonzero while the button is down, or when it went down at any time since the
// previous call. Keystrokes waiting in the terminal are discarded first.
int button_pressed();

// Sleeps until the button has changed since the previous button_pressed(),
// or until ms milliseconds have passed since the elapsed_ms() reading start,
// whichever comes first. Returns at once when either has already happened.
void wait_for_button(int start, int ms);

// Sleeps until the button has changed since the previous button_pressed(),
// however long that takes.
void wait_for_button();

// Counts the button's presses during a window of window_ms milliseconds. The
// state at the window's opening (held, or pressed just before) is not a press.
int count_presses(int window_ms);
