// The button, read from the console's input records.
#pragma once

#include <cstdint>

void keyboard_start();

// Blocks until deadline_us, taking the console's input as it comes.
void keyboard_wait_until(std::int64_t deadline_us);
