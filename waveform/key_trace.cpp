#include "waveform/key_trace.h"

void key_trace_note(key_trace& trace, const key_state& key, std::uint64_t now_us, key_edge_sink edge) {
    const bool new_byte = key.down && key.held_by_bytes && key.last_byte_us != trace.last_byte_us;
    if (key.down != trace.down || new_byte) {
        const std::uint64_t due = key_state_release_due_us(key);
        edge(key.down, static_cast<std::int64_t>(now_us),
             due == no_release_due ? no_release_due_us : static_cast<std::int64_t>(due));
    }
    trace.down = key.down;
    trace.last_byte_us = key.last_byte_us;
}
