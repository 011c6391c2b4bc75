// The safe's one button, the space bar.
#pragma once

// Nonzero while the button is down, or when it went down at any time since the
// previous call. Keystrokes waiting in the terminal are discarded first.
int button_pressed();

// Counts the button's presses during a window of window_ms milliseconds. The
// state at the window's opening (held, or pressed just before) is not a press.
int count_presses(int window_ms);
