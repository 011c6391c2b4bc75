// The waveform goes through the same writer as a dump of a run in a terminal
// (--vcd). Its text is handed to the page as it is written, so the program
// keeps nothing of it; a download ends a copy of the writer, which leaves the
// run's own dump open.

#include "platform/web/waveform.h"

#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdint>

#include "waveform/vcd.h"
#include "platform/web/page.h"

namespace {

struct waveform_state {
    bool begun = false;
    double origin_ms = 0;
    bool button_down = false;
    vcd_writer writer{};
};

waveform_state state;

std::int64_t dump_ms(double at_ms) {
    const double since = std::floor(at_ms - state.origin_ms);
    return since > 0 ? static_cast<std::int64_t>(since) : 0;
}

void to_page(const char* text, std::size_t length) { page_dump(text, length); }
void tail_to_page(const char* text, std::size_t length) { page_dump_tail(text, length); }

// The strip gets the dump's own milliseconds, so that it shows what the
// dump shows.
void wave(vcd_wire wire, double at_ms, bool value) {
    if (!state.begun) return;
    const std::int64_t at = dump_ms(at_ms);
    vcd_set(state.writer, at, wire, value);
    page_wave(static_cast<int>(wire), state.origin_ms + static_cast<double>(at), value);
}

}  // namespace

void waveform_button(bool down, double at_ms) {
    state.button_down = down;
    wave(vcd_wire::button, at_ms, down);
}

void waveform_panel(bool lamp_lit, bool lock_closed) {
    const double now = page_now_ms();
    if (!state.begun) {
        state.begun = true;
        state.origin_ms = now;
        // As the terminal's dump does: every wire starts low, and time 0
        // takes where each one ends up in the start screen's millisecond.
        vcd_begin(state.writer, to_page, "safe " SAFE_VERSION, false, false, false);
        if (state.button_down) vcd_set(state.writer, 0, vcd_wire::button, true);
    }
    wave(vcd_wire::lamp, now, lamp_lit);
    wave(vcd_wire::lock, now, lock_closed);
}

// Called by the page's download, while the program sleeps: hands the page
// the end of the dump as it would be if the run ended now.
extern "C" EMSCRIPTEN_KEEPALIVE void web_waveform_end_copy() {
    if (!state.begun) return;
    vcd_writer copy = state.writer;
    copy.sink = tail_to_page;
    vcd_end(copy, dump_ms(page_now_ms()));
}
