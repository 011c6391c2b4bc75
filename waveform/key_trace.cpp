#include "waveform/key_trace.h"

void key_trace_note(key_trace& trace, bool down, std::uint64_t release_due_us, std::uint64_t now_us,
                    key_edge_sink edge) {
    const bool new_byte =
        down && release_due_us != key_trace_no_release && release_due_us != trace.release_due_us;
    if (down != trace.down || new_byte) {
        edge(down, static_cast<std::int64_t>(now_us),
             release_due_us == key_trace_no_release ? no_release_due_us
                                                    : static_cast<std::int64_t>(release_due_us));
    }
    trace.down = down;
    trace.release_due_us = release_due_us;
}
