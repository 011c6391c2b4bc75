#include "input/button.h"

#include "input/clock.h"
#include "platform/platform.h"

int button_pressed() { return platform_button_query(); }

// Each pass reads the clock before it polls, so the pass that finds the window
// over still polls once more and a press seen there still counts.
int count_presses(int window_ms) {
    const int start = elapsed_ms();
    int presses = 0;
    int held = button_pressed();
    int elapsed;
    do {
        elapsed = ms_since(start);
        if (held == 0) {
            if (button_pressed() != 0) {
                held = 1;
                presses += 1;
            }
        } else if (button_pressed() == 0) {
            held = 0;
        }
    } while (elapsed < window_ms);
    return presses;
}
