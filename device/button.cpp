#include "device/button.h"

#include "device/clock.h"
#include "platform/platform.h"

int button_pressed() { return platform_button_query(); }

void wait_for_button(int start, int ms) { platform_wait_for_button_until(tick_after(start, ms)); }

void wait_for_button() { platform_wait_for_button(); }

// Each pass reads the clock before it polls, so the pass that finds the window
// over still polls once more and a press seen there still counts. A pass that
// finds the button as it was sleeps until the platform says the next poll
// could find otherwise, or until the window ends.
int count_presses(int window_ms) {
    const int start = elapsed_ms();
    int presses = 0;
    int held = button_pressed() != 0 ? 1 : 0;
    int elapsed;
    do {
        elapsed = ms_since(start);
        const int now_held = button_pressed() != 0 ? 1 : 0;
        if (held == 0 && now_held != 0) presses += 1;
        const bool changed = now_held != held;
        held = now_held;
        if (!changed && elapsed < window_ms) wait_for_button(start, window_ms);
    } while (elapsed < window_ms);
    return presses;
}
