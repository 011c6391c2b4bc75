// The safe in a web page: the device on the page's platform. The page's
// script starts it once the WebAssembly is in; it never returns, and spends
// its life suspended between the moments it has work.

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/web/backend.h"
#include "safe/control.h"

int main() {
    platform_use(web_platform());
    platform_start();
    // The page's texts are UTF-8, which holds every character of the safe.
    if (!safe_start_up()) return 1;
    int relock_countdown;
    safe_begin(relock_countdown);
    for (;;) safe_pass(relock_countdown);
}
