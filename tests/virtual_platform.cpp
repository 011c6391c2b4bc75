#include "tests/virtual_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace vp {
namespace {

struct hold_span {
    std::int64_t from_us;
    std::int64_t to_us;
};

settings config;
std::int64_t clock_us;
int readings;
int queries;
int waits;
std::int64_t last_query_us;
std::int64_t last_call_us;
std::vector<hold_span> holds;
std::string written;
std::vector<status> lines;
std::vector<span> polls;
std::string lamp_lit_bytes;
std::string lock_closed_bytes;

std::string encoded(const char* utf8) {
    char bytes[64];
    const int n = encode_text(config.encoding, utf8, bytes, sizeof bytes);
    return n < 0 ? std::string() : std::string(bytes, static_cast<std::size_t>(n));
}

void record_poll() {
    const ms at = clock_us / 1000;
    if (!polls.empty() && at - polls.back().to <= 1) {
        polls.back().to = at;
    } else {
        polls.push_back({at, at});
    }
}

// A status line is written whole: it begins with the four spaces of its format
// and ends with the carriage return that brings the cursor back for the next.
void record_status(const std::string& chunk) {
    if (chunk.size() < 5 || chunk.compare(0, 4, "    ") != 0 || chunk.back() != '\r') return;
    lines.push_back({clock_us / 1000, chunk.find(lamp_lit_bytes) != std::string::npos,
                     chunk.find(lock_closed_bytes) != std::string::npos});
}

}  // namespace

void PrintTo(const status& s, std::ostream* os) {
    *os << s.at << " ms: " << (s.lamp_lit ? "lit" : "dark") << ", "
        << (s.lock_closed ? "closed" : "open");
}

void reset(const settings& s) {
    config = s;
    clock_us = 0;
    readings = 0;
    queries = 0;
    waits = 0;
    last_query_us = -1;
    last_call_us = -1;
    holds.clear();
    written.clear();
    lines.clear();
    polls.clear();
    lamp_lit_bytes = encoded("●");
    lock_closed_bytes = encoded("閉");
}

void hold(ms from, ms to) { holds.push_back({from * 1000, to * 1000}); }
void tap(ms at) { hold(at, at + tap_length); }

ms now() { return clock_us / 1000; }
std::int64_t now_us() { return clock_us; }
void advance(ms by) { clock_us += by * 1000; }

int clock_readings() { return readings; }
int button_queries() { return queries; }
int button_waits() { return waits; }
const std::string& output() { return written; }
const std::vector<status>& timeline() { return lines; }

std::vector<status> timeline_between(ms from, ms to) {
    std::vector<status> out;
    for (const status& s : lines)
        if (s.at >= from && s.at <= to) out.push_back(s);
    return out;
}

const std::vector<span>& poll_spans() { return polls; }

bool polled_between(ms from, ms to) {
    return std::any_of(polls.begin(), polls.end(),
                       [&](const span& p) { return p.to >= from && p.from <= to; });
}

}  // namespace vp

void platform_start() {}

std::uint32_t platform_tick_ms() {
    const auto tick = vp::config.first_tick + static_cast<std::uint32_t>(vp::clock_us / 1000);
    vp::clock_us += vp::config.reading_step_us;
    ++vp::readings;
    return tick;
}

void platform_sleep_seconds(int s) {
    if (s > 0) vp::clock_us += static_cast<std::int64_t>(s) * 1'000'000;
}

// Sleeps to the start of the tick, where a real sleep on the monotonic clock
// wakes.
void platform_sleep_until_tick(std::uint32_t tick) {
    const auto now_tick = vp::config.first_tick + static_cast<std::uint32_t>(vp::clock_us / 1000);
    const auto ahead = static_cast<std::int32_t>(tick - now_tick);
    if (ahead > 0) vp::clock_us = (vp::clock_us / 1000 + ahead) * 1000;
}

namespace vp {
namespace {

// True when a hold began or ended after the previous query, up to now.
bool button_changed() {
    for (const hold_span& h : holds)
        for (const std::int64_t edge : {h.from_us, h.to_us})
            if (last_query_us < edge && edge <= clock_us) return true;
    return false;
}

// The first moment after now at which a hold begins or ends, or -1.
std::int64_t next_button_change() {
    std::int64_t next = -1;
    for (const hold_span& h : holds)
        for (const std::int64_t edge : {h.from_us, h.to_us})
            if (edge > clock_us && (next < 0 || edge < next)) next = edge;
    return next;
}

// Jumps to the next change of the button, or to until_us where that comes
// first; until_us < 0 has no end.
void wait_for_button(std::int64_t until_us) {
    ++waits;
    if (button_changed() || (until_us >= 0 && clock_us >= until_us)) return;
    const std::int64_t change = next_button_change();
    if (change < 0 && until_us < 0) {
        // A real platform would sleep for good; a test must not.
        std::fprintf(stderr, "virtual platform: waiting for a button that never changes\n");
        std::abort();
    }
    clock_us = change < 0 || (until_us >= 0 && until_us < change) ? until_us : change;
}

}  // namespace
}  // namespace vp

// Jumps to the start of the tick, where a real wait on the monotonic clock
// ends, or to the next scripted change of the button.
void platform_wait_for_button_until(std::uint32_t tick) {
    const auto now_tick = vp::config.first_tick + static_cast<std::uint32_t>(vp::clock_us / 1000);
    const auto ahead = static_cast<std::int32_t>(tick - now_tick);
    vp::wait_for_button(ahead > 0 ? (vp::clock_us / 1000 + ahead) * 1000 : vp::clock_us);
}

void platform_wait_for_button() { vp::wait_for_button(-1); }

int platform_button_query() {
    ++vp::queries;
    const bool again = vp::last_call_us >= 0 && vp::clock_us / 1000 == vp::last_call_us / 1000;
    vp::last_call_us = vp::clock_us;
    if (vp::config.poll_waits_for_next_tick && again) {
        std::int64_t wake = (vp::clock_us / 1000 + 1) * 1000;
        for (const vp::hold_span& h : vp::holds)
            for (const std::int64_t edge : {h.from_us, h.to_us})
                if (edge > vp::clock_us && edge < wake) wake = edge;
        vp::clock_us = wake;
    }
    const std::int64_t now = vp::clock_us;
    bool pressed = false;
    for (const vp::hold_span& h : vp::holds) {
        const bool down_now = h.from_us <= now && now < h.to_us;
        const bool went_down = vp::last_query_us < h.from_us && h.from_us <= now;
        pressed = pressed || down_now || went_down;
    }
    vp::record_poll();
    vp::last_query_us = now;
    vp::clock_us += vp::config.poll_step_us;
    return pressed ? 1 : 0;
}

void platform_write(const char* bytes, std::size_t length) {
    const std::string chunk(bytes, length);
    vp::written += chunk;
    vp::record_status(chunk);
}

int platform_encode_text(const char* utf8, char* out, std::size_t capacity) {
    return encode_text(vp::config.encoding, utf8, out, capacity);
}

int platform_text_columns(const char* utf8) { return text_columns(vp::config.encoding, utf8); }
