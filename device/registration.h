// Registering a code: an entry and its confirmation.
#pragma once

// One registration. Returns the code both entries agreed on, or 0 at once
// for an entry of 0 (clearing the code needs no confirmation); the caller
// stores it. A malformed entry or a confirmation that differs is refused
// with the error signal and returns -1: the old code stays.
int register_code();
