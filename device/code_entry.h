// Entering a three-digit code with one button and one lamp.
#pragma once

// What enter_code() returns when a digit got ten presses or more.
inline constexpr int malformed_code = -1;

// The presses counted in one digit's window, 0 or more.
int enter_digit();

// A code from 0 to 999, the first digit entered counting units, the second
// tens, the third hundreds; malformed_code when a digit got ten presses or
// more. Begins and ends with the lamp dark; 24.999 s when all three digits run.
int enter_code();
