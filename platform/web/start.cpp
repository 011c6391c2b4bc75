#include "platform/web/backend.h"
#include "platform/web/button.h"

// The page is there before the program starts, and its script has been
// queueing the button's events since it loaded.
platform_report web_start() {
    button_start();
    return {};
}
