// The button as the page reports it: the space bar's key down and key up,
// the page's button by pointer, and focus lost, all exact.
#pragma once

#include <cstdint>

// Forgets every press; the button is up.
void button_start();

// Suspends the program until deadline_ms (performance.now(); page_no_deadline
// for none) or, with wake_on_button, until a button event comes, then takes
// every event the page queued meanwhile.
void button_take_while_asleep(double deadline_ms, bool wake_on_button);
