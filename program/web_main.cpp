// The safe in a web page: the device on the page's platform. The page's
// script starts it once the WebAssembly is in; it never returns, and spends
// its life suspended between the moments it has work. A page has no command
// line, and what went wrong is shown by the page itself.

#include "device/control.h"
#include "device/panel.h"
#include "device/translation.h"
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

// The page's switch of language, which has emptied its screen: the start
// screen again in the language the page now names, with the lamp and the
// lock as they are. Nothing of the safe is touched: its lock, its code, the
// run under way and its dump go on; the status line's redraw tells the dump
// nothing new. Called between the program's waits, never inside one.
extern "C" [[gnu::used]] void web_change_language() {
    choose_translation(translation_tagged(platform_languages()));
    if (panel_change_language()) show_start_screen();
}
