#include "platform/web/backend.h"
#include "platform/web/waits.h"

// The page is there before the program starts, and its script has been
// queueing the button's events since it loaded.
platform_report web_start() {
    waits_start();
    return {};
}
