#include "platform/cortex_m/debounce.h"

// The sample that takes an edge starts the quiet time; the samples of the
// next chatter_ms - 1 ticks are ignored, and the one chatter_ms after the
// edge is looked at again.
debounced debounce_sample(debouncer& button, bool closed) {
    if (button.quiet > 0) {
        button.quiet -= 1;
        return debounced::none;
    }
    if (closed == button.pressed) return debounced::none;
    button.pressed = closed;
    button.quiet = chatter_ms - 1;
    return closed ? debounced::press : debounced::release;
}
