// The safe as a micro:bit's firmware: the device on the board's platform,
// from reset for as long as the board has power. There is no command line,
// nobody to tell a failure to but the serial console, and nowhere to return
// to: if the safe cannot start, the board sleeps.

#include "device/control.h"
#include "platform/backend.h"
#include "platform/platform.h"

namespace {

// Apart from main, whose frame lives as long as the board runs, so that the
// start's report takes no stack after it.
[[gnu::noinline]] bool started() {
    platform_use(system_platform());
    return platform_start().fault == platform_fault::none && safe_start_up();
}

}  // namespace

int main() {
    if (started()) safe_run(for_ever);
    // Only a safe that could not start comes here.
    for (;;) platform_sleep_seconds(1);
}
