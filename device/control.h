// The safe's control loop, split so that tests can drive it pass by pass.
#pragma once

// Start-up before the loop: the start tick, the texts and the initial states.
// False when the texts cannot be shown on this terminal.
bool safe_start_up();

// Shows the start screen and the open lock; the relock countdown starts at 0.
void safe_begin(int& relock_countdown);

// One pass of the loop: a one-second pause, one poll of the button, and what
// the poll means for the safe as it stands.
void safe_pass(int& relock_countdown);
