// How a backend paces platform_button_query(), as its contract in
// platform/platform.h says: the first query of each millisecond tick never
// waits, so the pass whose clock reading closes a window polls at once; a
// second query within the same tick waits for input up to the next tick, so
// that no loop of bare queries keeps the processor busy.
//
// Pure code, written once for every backend that waits for real.
#pragma once

#include <cstdint>

struct query_pacing {
    std::int64_t last_query_ms = -1;
};

// Notes a query made at now_ms; true when it must first wait for input up to
// the start of the next tick, now_ms + 1.
constexpr bool query_pacing_waits(query_pacing& pacing, std::int64_t now_ms) {
    const bool again = now_ms == pacing.last_query_ms;
    pacing.last_query_ms = now_ms;
    return again;
}
