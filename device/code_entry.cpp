#include "device/code_entry.h"

#include "device/button.h"
#include "device/clock.h"
#include "device/lamp_signals.h"
#include "device/panel.h"

namespace {

constexpr int digit_window_ms = 5000;
constexpr int pause_around_window_s = 1;
constexpr int opening_pause_s = 1;

// Each prompt blinks as many times as the position of the digit that is due;
// the dark times make the three prompts one second, one second and 0.999 s.
struct prompt {
    int flashes;
    int on_ms;
    int off_ms;
};
constexpr prompt units_prompt{1, 200, 800};
constexpr prompt tens_prompt{2, 200, 300};
constexpr prompt hundreds_prompt{3, 200, 133};

void run(const prompt& p) { blink(p.flashes, p.on_ms, p.off_ms); }

}  // namespace

int enter_digit() {
    pause_seconds(pause_around_window_s);
    set_lamp_indicator(1);
    const int presses = count_presses(digit_window_ms);
    set_lamp_indicator(0);
    pause_seconds(pause_around_window_s);
    return presses;
}

// A digit of ten presses or more ends the entry as soon as its window's pause
// is over; the later prompts do not run. Each earlier digit is already below
// its bound, so every check rejects exactly the digit just entered.
int enter_code() {
    pause_seconds(opening_pause_s);
    run(units_prompt);
    int sum = enter_digit();
    if (sum >= 10) return malformed_code;
    run(tens_prompt);
    sum = sum + 10 * enter_digit();
    if (sum >= 100) return malformed_code;
    run(hundreds_prompt);
    sum = sum + 100 * enter_digit();
    if (sum >= 1000) return malformed_code;
    return sum;
}
