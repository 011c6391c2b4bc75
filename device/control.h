// The safe itself: its state, the lock, and the control loop, which every
// entry point runs through safe_run().
#pragma once

// Start-up before the loop: the start tick, the texts and the initial state:
// open with no code, or, on a backend that kept a code through a power cut,
// closed with that code. False when the texts cannot be shown on this
// terminal.
bool safe_start_up();

// Shows the start screen and the lock (serving first a penalty a power cut
// left unserved), then runs passes of the loop for
// as long as go_on() says so: in a terminal, a page or on a board, for ever.
void safe_run(bool (*go_on)());
inline bool for_ever() { return true; }

// The same loop in steps, for tests that act between passes: safe_begin()
// once, then safe_pass() as often as they like.
void safe_begin();
// One pass of the loop: a one-second pause, one poll of the button, and what
// the poll means for the safe as it stands.
void safe_pass();

// The lock, set through the panel so that every change is shown.
void lock_safe();
void unlock_safe();
int is_locked();
