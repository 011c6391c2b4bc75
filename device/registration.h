// Registering the safe's code, with a confirmation entry.
#pragma once

// Start-up: no code is registered.
void registration_start();

// The registered code; 0 when there is none.
int stored_code();

// One registration: a malformed entry or a confirmation that differs is
// refused with the error signal and keeps the old code; 0 clears the code at
// once without confirmation; any other agreed code is stored and locks the safe.
void register_code();
