// The safe: a one-button electronic safe on a text terminal.

#include <cstdio>

#include "platform/platform.h"
#include "safe/control.h"

int main() {
    platform_start();
    if (!safe_start_up()) {
        std::fputs("safe: this terminal's encoding cannot show the safe's texts\n", stderr);
        return 1;
    }
    int relock_countdown;
    safe_begin(relock_countdown);
    for (;;) safe_pass(relock_countdown);
}
