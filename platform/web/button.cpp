// The button. The page sees each press and release as it happens (a key
// event, a pointer event, the page losing the focus), so the button is
// exact: the shared key state (platform/button/waits.h) follows it as it
// follows a terminal that reports key releases. Events queue in the page
// while the program is suspended and are taken, with the moments they came,
// when it wakes.

#include "platform/web/button.h"

#include "platform/button/waits.h"
#include "platform/web/clock.h"
#include "platform/web/page.h"
#include "platform/web/waveform.h"
#include "waveform/key_trace.h"

namespace {

constexpr double us_per_ms = 1000;

key_trace trace;  // what the waveform has been told

void strip_edge(bool down, std::int64_t at_us, std::int64_t) {
    waveform_button(down, static_cast<double>(at_us) / us_per_ms);
}

key_input key_input_of(page_event event) {
    switch (event) {
        case page_event::press:
            return key_input::press;
        case page_event::release:
            return key_input::release;
        case page_event::focus_lost:
            return key_input::focus_lost;
        case page_event::none:
            break;
    }
    return key_input::other;
}

}  // namespace

void button_start() { trace = {}; }

void button_take_events() {
    double at_ms = 0;
    for (page_event event = page_next_event(at_ms); event != page_event::none;
         event = page_next_event(at_ms))
        waits_take(key_input_of(event), clock_us_of(at_ms));
}

void button_note(const key_state& key, std::uint64_t at_us) {
    key_trace_note(trace, key.down, key_trace_no_release, at_us, strip_edge);
}
