#include "waveform/key_trace.h"

void key_trace_note(key_trace& trace, bool down, std::uint64_t release_due_us, std::uint64_t now_us,
                    key_edge_sink edge) {
    // A press not yet seen by the safe has no release due: after a hold let
    // go by silence, it is a new press all the same.
    const bool new_byte = down && release_due_us != trace.release_due_us;
    if (down != trace.down || new_byte) {
        edge(down, static_cast<std::int64_t>(now_us),
             release_due_us == key_trace_no_release ? no_release_due_us
                                                    : static_cast<std::int64_t>(release_due_us));
    }
    trace.down = down;
    trace.release_due_us = release_due_us;
}
