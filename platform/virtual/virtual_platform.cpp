#include "platform/virtual/virtual_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/backend.h"
#include "platform/tick_deadline.h"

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
std::int64_t last_query_us;
bool answered_a_press_already_over;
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
    if (!config.keep_record) return;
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
    if (!config.keep_record) return;
    if (chunk.size() < 5 || chunk.compare(0, 4, "    ") != 0 || chunk.back() != '\r') return;
    lines.push_back({clock_us / 1000, chunk.find(lamp_lit_bytes) != std::string::npos,
                     chunk.find(lock_closed_bytes) != std::string::npos});
}

// The start of the tick, where a real sleep or wait on the monotonic clock
// ends; now for a tick already reached.
std::int64_t tick_start_us(std::uint32_t tick) {
    return tick_deadline(tick, clock_us, 1000, config.first_tick);
}

// True when the next query can answer otherwise than the previous one: a hold
// began or ended since that query, or it reported a press already over.
bool button_changed() {
    if (answered_a_press_already_over) return true;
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
    if (button_changed() || (until_us >= 0 && clock_us >= until_us)) return;
    const std::int64_t change = next_button_change();
    if (change < 0 && until_us < 0) {
        // A real platform would sleep for good; a test must not.
        std::fprintf(stderr, "virtual platform: waiting for a button that never changes\n");
        std::abort();
    }
    clock_us = change < 0 || (until_us >= 0 && until_us < change) ? until_us : change;
}

// The seam's functions, as the table below gives them to platform_use().

void choose_text_encoding() {}
platform_report start() { return {}; }

// --play writes its dump itself, from the timeline, in virtual time.
platform_report open_dump(const char*, const char*) { return {.fault = platform_fault::dump_not_recording}; }

std::uint32_t tick_ms() {
    const auto tick = config.first_tick + static_cast<std::uint32_t>(clock_us / 1000);
    clock_us += config.reading_step_us;
    ++readings;
    return tick;
}

void sleep_seconds(int s) {
    if (s > 0) clock_us += static_cast<std::int64_t>(s) * 1'000'000;
}

void sleep_until_tick(std::uint32_t tick) { clock_us = tick_start_us(tick); }

void wait_for_button_until(std::uint32_t tick) { wait_for_button(tick_start_us(tick)); }

void wait_for_button_forever() { wait_for_button(-1); }

int button_query() {
    ++queries;
    const bool again = last_call_us >= 0 && clock_us / 1000 == last_call_us / 1000;
    last_call_us = clock_us;
    if (config.poll_waits_for_next_tick && again) {
        const std::int64_t next_tick = (clock_us / 1000 + 1) * 1000;
        const std::int64_t change = next_button_change();
        clock_us = change >= 0 && change < next_tick ? change : next_tick;
    }
    const std::int64_t now = clock_us;
    bool down = false;
    bool went_down = false;
    for (const hold_span& h : holds) {
        down = down || (h.from_us <= now && now < h.to_us);
        went_down = went_down || (last_query_us < h.from_us && h.from_us <= now);
    }
    const bool pressed = down || went_down;
    answered_a_press_already_over = pressed && !down;
    record_poll();
    last_query_us = now;
    clock_us += config.poll_step_us;
    return pressed ? 1 : 0;
}

void write(const char* bytes, std::size_t length) {
    if (!config.keep_record) return;
    const std::string chunk(bytes, length);
    written += chunk;
    record_status(chunk);
}

int encode(const char* utf8, char* out, std::size_t capacity) {
    return encode_text(config.encoding, utf8, out, capacity);
}

int columns(const char* utf8) { return text_columns(config.encoding, utf8); }

void panel_drawn(int lamp_lit, int lock_closed) {
    if (config.panel_drawn != nullptr) config.panel_drawn(clock_us / 1000, lamp_lit != 0, lock_closed != 0);
}

constexpr platform_backend virtual_backend = {
    .choose_text_encoding = choose_text_encoding,
    .start = start,
    .tick_ms = tick_ms,
    .sleep_seconds = sleep_seconds,
    .sleep_until_tick = sleep_until_tick,
    .button_query = button_query,
    .wait_for_button_until = wait_for_button_until,
    .wait_for_button = wait_for_button_forever,
    .write = write,
    .encode_text = encode,
    .text_columns = columns,
    .panel_drawn = panel_drawn,
    .open_dump = open_dump,
};

}  // namespace

void PrintTo(const status& s, std::ostream* os) {
    *os << s.at << " ms: " << (s.lamp_lit ? "lit" : "dark") << ", "
        << (s.lock_closed ? "closed" : "open");
}

void reset(const settings& s) {
    platform_use(virtual_backend);
    config = s;
    clock_us = 0;
    readings = 0;
    queries = 0;
    answered_a_press_already_over = false;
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
