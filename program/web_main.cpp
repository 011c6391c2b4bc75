// The safe in a web page: the device on the page's platform. The page's
// script starts it once the WebAssembly is in; it never returns, and spends
// its life suspended between the moments it has work. A page has no command
// line, and what went wrong is shown by the page itself.

#include "device/control.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "program/messages.h"

int main() {
    platform_use(system_platform());
    if (platform_start().fault != platform_fault::none) return exit_failure;
    // The page's texts are UTF-8, which holds every character of the safe.
    if (!safe_start_up()) return exit_failure;
    safe_run(for_ever);
}
