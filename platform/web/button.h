// The button as the page reports it: the space bar's key down and key up,
// the page's button by pointer, and focus lost, all exact. It hands what the
// page told it to the shared waits (platform/button/waits.h), which keep the
// button's state and decide when to look.
#pragma once

#include <cstdint>

#include "platform/button/key_state.h"

// Forgets what the waveform was told; the button is up.
void button_start();

// Takes every event the page queued since the last look, with the moments
// they came.
void button_take_events();

// Tells the waveform of the button's state at at_us.
void button_note(const key_state& key, std::uint64_t at_us);
