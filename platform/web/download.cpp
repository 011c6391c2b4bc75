// The page's download of the dump, called while the program sleeps. The
// button's events the page queued since the program last woke (a press made
// during a pause) are taken first, so that the dump has every press made
// before the download, as the strip has it from then on.

#include <emscripten/emscripten.h>

#include "platform/web/button.h"
#include "platform/web/waveform.h"

extern "C" EMSCRIPTEN_KEEPALIVE void web_waveform_end_copy() {
    button_take_events();
    waveform_end_copy();
}
