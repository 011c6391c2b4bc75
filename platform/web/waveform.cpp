// The waveform goes through the same writer as a dump of a run in a terminal
// (--vcd). Its text is handed to the page as it is written, so the program
// keeps nothing of it; a download ends a copy of the writer, which leaves the
// run's own dump open.

#include "platform/web/waveform.h"

#include <cmath>
#include <cstdint>

#include "platform/web/page.h"
#include "waveform/dump_wires.h"

namespace {

struct waveform_state {
    bool begun = false;
    double origin_ms = 0;
    bool button_down = false;
    dump_wires dump{};
};

waveform_state state;

std::int64_t dump_ms(double at_ms) {
    const double since = std::floor(at_ms - state.origin_ms);
    return since > 0 ? static_cast<std::int64_t>(since) : 0;
}

void to_page(const char* text, std::size_t length) { page_dump(text, length); }
void tail_to_page(const char* text, std::size_t length) { page_dump_tail(text, length); }

// The strip gets the millisecond each change went in, so that it shows what
// the dump shows.
void to_strip(vcd_wire wire, std::int64_t at, bool value) {
    page_wave(static_cast<int>(wire), state.origin_ms + static_cast<double>(at), value);
}

}  // namespace

void waveform_button(bool down, double at_ms) {
    state.button_down = down;
    if (state.begun) to_strip(vcd_wire::button, dump_wires_button(state.dump, dump_ms(at_ms), down), down);
}

void waveform_panel(bool lamp_lit, bool lock_closed) {
    const double now = page_now_ms();
    if (!state.begun) {
        state.begun = true;
        state.origin_ms = now;
        // As the terminal's dump does: every wire starts low, and time 0
        // takes where each one ends up in the start screen's millisecond.
        dump_wires_begin(state.dump, to_page, "safe " SAFE_VERSION, false, false);
        if (state.button_down) to_strip(vcd_wire::button, dump_wires_button(state.dump, 0, true), true);
    }
    const std::int64_t at = dump_ms(now);
    to_strip(vcd_wire::lamp, dump_wires_lamp(state.dump, at, lamp_lit), lamp_lit);
    to_strip(vcd_wire::lock, dump_wires_lock(state.dump, at, lock_closed), lock_closed);
}

void waveform_end_copy() {
    if (!state.begun) return;
    vcd_writer copy = state.dump.vcd;
    copy.sink = tail_to_page;
    vcd_end(copy, dump_ms(page_now_ms()));
}
