// The button, read from the console's input records, and the driver of every
// wait: a wait wakes on its deadline or on a key.
#pragma once

#include <cstdint>

// Creates the waitable timer every wait sleeps on; false when the system has
// none to give.
bool keyboard_open_timer();

void keyboard_start();
