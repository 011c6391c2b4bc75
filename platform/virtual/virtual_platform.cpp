#include "platform/virtual/virtual_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/backend.h"
#include "platform/tick_deadline.h"

namespace vp {
namespace {

// The button's script, kept so that every question the seam asks of it is a
// binary search: a scenario of a million taps must not scan them all on every
// poll. Holds come in time order from a scenario and nearly so from the
// tests; one added out of order costs a pass over those after it.
struct hold_script {
    // Holds by their start, and the latest end among each hold and all
    // before it: the button is down at t when the last hold begun by t has
    // a latest end after t, whatever the holds overlap.
    std::vector<std::int64_t> from_us;
    std::vector<std::int64_t> latest_to_us;
    std::vector<std::int64_t> to_us;  // in the order of from_us
    // Every start and end, in order: what a wait wakes for.
    std::vector<std::int64_t> edges_us;
};

struct platform_state {
    settings config;
    std::int64_t clock_us = 0;
    int readings = 0;
    int queries = 0;
    std::int64_t last_query_us = -1;
    bool answered_a_press_already_over = false;
    // The button was down at the last start after a power cut, and no poll
    // has answered since.
    bool down_at_start = false;
    std::int64_t last_call_us = -1;
    hold_script holds;
    std::string written;
    std::vector<status> lines;
    std::vector<span> polls;
    std::string lamp_lit_bytes;
    std::string lock_closed_bytes;
    // What the device kept last, and what it had kept when it last started.
    platform_kept kept;
    platform_kept kept_at_start;
    // The power cuts to come, in order, and the next of them.
    std::vector<std::int64_t> cuts_us;
    std::size_t next_cut = 0;
};

platform_state state;

void insert_sorted(std::vector<std::int64_t>& v, std::int64_t value) {
    v.insert(std::upper_bound(v.begin(), v.end(), value), value);
}

void add_hold(hold_script& h, std::int64_t from, std::int64_t to) {
    const auto at = std::upper_bound(h.from_us.begin(), h.from_us.end(), from);
    const auto i = static_cast<std::size_t>(at - h.from_us.begin());
    h.from_us.insert(at, from);
    h.to_us.insert(h.to_us.begin() + static_cast<std::ptrdiff_t>(i), to);
    h.latest_to_us.insert(h.latest_to_us.begin() + static_cast<std::ptrdiff_t>(i), to);
    for (std::size_t j = i; j < h.to_us.size(); ++j)
        h.latest_to_us[j] = j == 0 ? h.to_us[j] : std::max(h.to_us[j], h.latest_to_us[j - 1]);
    insert_sorted(h.edges_us, from);
    insert_sorted(h.edges_us, to);
}

void end_last(hold_script& h, std::int64_t to) {
    if (h.to_us.empty()) return;
    const std::size_t last = h.to_us.size() - 1;
    h.edges_us.erase(std::lower_bound(h.edges_us.begin(), h.edges_us.end(), h.to_us[last]));
    insert_sorted(h.edges_us, to);
    h.to_us[last] = to;
    h.latest_to_us[last] = last == 0 ? to : std::max(to, h.latest_to_us[last - 1]);
}

// Whether some value of the sorted v lies in (after, upto].
bool any_in(const std::vector<std::int64_t>& v, std::int64_t after, std::int64_t upto) {
    const auto first = std::upper_bound(v.begin(), v.end(), after);
    return first != v.end() && *first <= upto;
}

bool down_at(const hold_script& h, std::int64_t t) {
    const auto begun = std::upper_bound(h.from_us.begin(), h.from_us.end(), t);
    if (begun == h.from_us.begin()) return false;
    return h.latest_to_us[static_cast<std::size_t>(begun - h.from_us.begin()) - 1] > t;
}

// The power goes: the board forgets which presses its polls have seen, and
// keeps only what the device kept. The clock stays where the cut found it,
// and the safe starts again in that instant: a button down then is a press
// begun at the start, which the first poll sees even if it was let go
// before, as a board's debouncer, starting up, takes its first sample.
void cut_power() {
    ++state.next_cut;
    state.kept_at_start = state.kept;
    state.last_query_us = state.clock_us;
    state.down_at_start = down_at(state.holds, state.clock_us);
    state.answered_a_press_already_over = false;
    state.last_call_us = -1;
    if (state.config.power_cut != nullptr) state.config.power_cut();
    std::fprintf(stderr, "virtual platform: the run went on through a power cut\n");
    std::abort();
}

bool cut_pending() { return state.next_cut < state.cuts_us.size(); }
std::int64_t next_cut_us() { return state.cuts_us[state.next_cut]; }

// A seam call that finds the power cut already due (the device's own work
// moved the clock past it) stops there.
void cut_if_due() {
    if (cut_pending() && state.clock_us >= next_cut_us()) cut_power();
}

// The clock moves to t (now, if t has passed), unless a power cut comes
// first: then it stops at the cut.
void move_clock_to(std::int64_t t) {
    if (cut_pending() && t >= next_cut_us()) {
        state.clock_us = std::max(state.clock_us, next_cut_us());
        cut_power();
    }
    state.clock_us = t;
}

std::string encoded(const char* utf8) {
    char bytes[64];
    const int n = encode_text(state.config.encoding, utf8, bytes, sizeof bytes);
    return n < 0 ? std::string() : std::string(bytes, static_cast<std::size_t>(n));
}

void record_poll() {
    if (!state.config.keep_record) return;
    const ms at = state.clock_us / 1000;
    std::vector<span>& polls = state.polls;
    if (!polls.empty() && at - polls.back().to <= 1) {
        polls.back().to = at;
    } else {
        polls.push_back({at, at});
    }
}

// A status line is written whole: it begins with the four spaces of its format
// and ends with the carriage return that brings the cursor back for the next.
void record_status(const std::string& chunk) {
    if (!state.config.keep_record) return;
    if (chunk.size() < 5 || chunk.compare(0, 4, "    ") != 0 || chunk.back() != '\r') return;
    state.lines.push_back({state.clock_us / 1000, chunk.find(state.lamp_lit_bytes) != std::string::npos,
                           chunk.find(state.lock_closed_bytes) != std::string::npos});
}

// The start of the tick, where a real sleep or wait on the monotonic clock
// ends; now for a tick already reached.
std::int64_t tick_start_us(std::uint32_t tick) {
    return tick_deadline(tick, state.clock_us, 1000, state.config.first_tick);
}

// True when the next query can answer otherwise than the previous one: a hold
// began or ended since that query, or it reported a press already over.
bool button_changed() {
    return state.answered_a_press_already_over || state.down_at_start ||
           any_in(state.holds.edges_us, state.last_query_us, state.clock_us);
}

// The first moment after now at which a hold begins or ends, or -1.
std::int64_t next_button_change() {
    const std::vector<std::int64_t>& edges = state.holds.edges_us;
    const auto next = std::upper_bound(edges.begin(), edges.end(), state.clock_us);
    return next == edges.end() ? -1 : *next;
}

// Jumps to the next change of the button, or to until_us where that comes
// first; until_us < 0 has no end.
void wait_for_button(std::int64_t until_us) {
    cut_if_due();
    if (button_changed() || (until_us >= 0 && state.clock_us >= until_us)) return;
    const std::int64_t change = next_button_change();
    if (change < 0 && until_us < 0) {
        if (cut_pending()) move_clock_to(next_cut_us());
        // A real platform would sleep for good; a test must not.
        std::fprintf(stderr, "virtual platform: waiting for a button that never changes\n");
        std::abort();
    }
    move_clock_to(change < 0 || (until_us >= 0 && until_us < change) ? until_us : change);
}

// The seam's functions, as the table below gives them to platform_use().

void choose_text_encoding() {}
platform_report start() { return {}; }

// --play writes its dump itself, from the timeline, in virtual time, and
// saves no scenario: its presses are a file already.
platform_report open_dump(const char*, const char*, report_words) { return {.fault = platform_fault::dump_not_recording}; }

std::uint32_t tick_ms() {
    cut_if_due();
    const auto tick = state.config.first_tick + static_cast<std::uint32_t>(state.clock_us / 1000);
    state.clock_us += state.config.reading_step_us;
    ++state.readings;
    return tick;
}

void sleep_until_tick(std::uint32_t tick) {
    cut_if_due();
    move_clock_to(tick_start_us(tick));
}

// Whole seconds of ticks from the tick it is called in, as every backend
// counts a pause (platform/button/waits.h). Asking the time costs nothing
// here, so this is also where the reading falls.
void sleep_seconds(int s) {
    cut_if_due();
    if (s <= 0) return;
    const auto tick = state.config.first_tick + static_cast<std::uint32_t>(state.clock_us / 1000);
    sleep_until_tick(tick + static_cast<std::uint32_t>(s) * 1000);
}

void wait_for_button_until(std::uint32_t tick) { wait_for_button(tick_start_us(tick)); }

void wait_for_button_forever() { wait_for_button(-1); }

int button_query() {
    cut_if_due();
    ++state.queries;
    std::int64_t& clock_us = state.clock_us;
    const bool again = state.last_call_us >= 0 && clock_us / 1000 == state.last_call_us / 1000;
    state.last_call_us = clock_us;
    if (state.config.poll_waits_for_next_tick && again) {
        const std::int64_t next_tick = (clock_us / 1000 + 1) * 1000;
        const std::int64_t change = next_button_change();
        move_clock_to(change >= 0 && change < next_tick ? change : next_tick);
    }
    const std::int64_t now = clock_us;
    const bool down = down_at(state.holds, now);
    const bool went_down = any_in(state.holds.from_us, state.last_query_us, now);
    const bool pressed = down || went_down || state.down_at_start;
    state.down_at_start = false;
    state.answered_a_press_already_over = pressed && !down;
    record_poll();
    state.last_query_us = now;
    clock_us += state.config.poll_step_us;
    return pressed ? 1 : 0;
}

void write(const char* bytes, std::size_t length) {
    if (!state.config.keep_record) return;
    const std::string chunk(bytes, length);
    state.written += chunk;
    record_status(chunk);
}

// What a board keeps through a power cut, played: cut_power_at() cuts it.
platform_kept kept_state() { return state.kept_at_start; }
void keep(platform_kept kept) { state.kept = kept; }

text_form output_text_form() { return {.encoding = state.config.encoding}; }
const char* languages() { return state.config.languages; }

void panel_drawn(int lamp_lit, int lock_closed) {
    if (state.config.panel_drawn != nullptr)
        state.config.panel_drawn(state.clock_us / 1000, lamp_lit != 0, lock_closed != 0);
}

constexpr platform_waits virtual_waits = {
    .tick_ms = tick_ms,
    .sleep_seconds = sleep_seconds,
    .sleep_until_tick = sleep_until_tick,
    .button_query = button_query,
    .wait_for_button_until = wait_for_button_until,
    .wait_for_button = wait_for_button_forever,
};

constexpr platform_backend virtual_backend = {
    .choose_text_encoding = choose_text_encoding,
    .start = start,
    .waits = virtual_waits,
    .write = write,
    .output_text_form = output_text_form,
    .languages = languages,
    .panel_drawn = panel_drawn,
    .kept_state = kept_state,
    .keep = keep,
    .open_dump = open_dump,
    .open_scenario = open_dump,
    .open_file = nullptr,
    .keep_files = nullptr,
    .drop_files = nullptr,
    .output_named = nullptr,
    .say_broken_pipes = nullptr,
    .write_words = nullptr,
};

}  // namespace

void PrintTo(const status& s, std::ostream* os) {
    *os << s.at << " ms: " << (s.lamp_lit ? "lit" : "dark") << ", "
        << (s.lock_closed ? "closed" : "open");
}

void reset(const settings& s) {
    platform_use(virtual_backend);
    state = {};
    state.config = s;
    state.lamp_lit_bytes = encoded("●");
    state.lock_closed_bytes = encoded("閉");
}

void hold(ms from, ms to) { add_hold(state.holds, from * 1000, to * 1000); }
void end_last_hold(ms to) { end_last(state.holds, to * 1000); }
void tap(ms at) { hold(at, at + tap_length); }

void cut_power_at(ms at) { insert_sorted(state.cuts_us, at * 1000); }
platform_kept kept() { return state.kept; }

ms now() { return state.clock_us / 1000; }
std::int64_t now_us() { return state.clock_us; }
void advance(ms by) { state.clock_us += by * 1000; }

int clock_readings() { return state.readings; }
int button_queries() { return state.queries; }
const std::string& output() { return state.written; }
const std::vector<status>& timeline() { return state.lines; }

std::vector<status> timeline_between(ms from, ms to) {
    std::vector<status> out;
    for (const status& s : state.lines)
        if (s.at >= from && s.at <= to) out.push_back(s);
    return out;
}

const std::vector<span>& poll_spans() { return state.polls; }

bool polled_between(ms from, ms to) {
    return std::any_of(state.polls.begin(), state.polls.end(),
                       [&](const span& p) { return p.to >= from && p.from <= to; });
}

}  // namespace vp
