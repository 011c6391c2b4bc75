// The run's waveform in the page: the button, the lamp and the lock, drawn
// live in the page's strip and kept as a Value Change Dump for its download,
// both from the same changes. Time 0 is the first status line.
#pragma once

// The button went down or up at at_ms (performance.now()).
void waveform_button(bool down, double at_ms);

// The panel drew this lamp and lock, now.
void waveform_panel(bool lamp_lit, bool lock_closed);

// Hands the page the end of the dump as it would be if the run ended now,
// through a copy of the writer, so that the run's own dump goes on.
void waveform_end_copy();
