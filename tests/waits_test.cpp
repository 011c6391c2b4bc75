// The shared waits (platform/button/waits.h), which every real backend runs:
// on a machine whose every look at the clock costs time, as a terminal's, a
// console's, a page's or a board's does, each scenario draws the panel at the
// same milliseconds as on the virtual platform that --play runs. A pause
// counted from the clock's reading instead of from its tick would let that
// cost add up, pause after pause, and put the lamp behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "device/control.h"
#include "platform/backend.h"
#include "platform/button/waits.h"
#include "platform/text/text_encoding.h"
#include "platform/virtual/virtual_platform.h"
#include "program/scenario_script.h"

namespace {

constexpr std::int64_t us_per_ms = 1000;

// A draw of the panel, in milliseconds from the start screen.
using draws = std::vector<vp::status>;

// The machine under the driver: a microsecond clock, and the button's edges
// from the script, which come in as input when a wait reaches them.
struct edge {
    std::int64_t at_us;
    bool down;
};

struct machine_state {
    std::int64_t clock_us = 0;
    std::int64_t reading_cost_us = 0;
    std::vector<edge> edges{};
    std::size_t next_edge = 0;
    std::int64_t origin_us = 0;
    std::int64_t end_ms = 0;
    bool started = false;
    draws drawn{};
};

machine_state machine;

std::int64_t now_us() {
    const std::int64_t now = machine.clock_us;
    machine.clock_us += machine.reading_cost_us;
    return now;
}

void take_edges_due() {
    for (; machine.next_edge < machine.edges.size() && machine.edges[machine.next_edge].at_us <= machine.clock_us;
         ++machine.next_edge) {
        const edge& e = machine.edges[machine.next_edge];
        waits_take(e.down ? key_input::press : key_input::release, static_cast<std::uint64_t>(e.at_us));
    }
}

// Sleeps to the deadline or the next edge, whichever comes first, as a real
// wait on input does.
void take_input_until(std::int64_t deadline_us, bool) {
    if (deadline_us > machine.clock_us) {
        const bool edge_left = machine.next_edge < machine.edges.size();
        if (!edge_left && deadline_us == waits_no_deadline) {
            // A real machine would sleep for good; a test must not.
            std::fprintf(stderr, "waits_test: waiting for a button that never changes\n");
            std::abort();
        }
        const std::int64_t next = edge_left ? machine.edges[machine.next_edge].at_us : waits_no_deadline;
        machine.clock_us = std::min(deadline_us, next);
    }
    take_edges_due();
}

constexpr waits_driver machine_waits = {.now_us = now_us, .take_input_until = take_input_until};

std::int64_t ms_of(std::int64_t us) { return us / us_per_ms; }

void panel_drawn(int lamp_lit, int lock_closed) {
    if (machine.started)
        machine.drawn.push_back({ms_of(machine.clock_us) - ms_of(machine.origin_us), lamp_lit != 0, lock_closed != 0});
}

// The loop asks this before each pass, the first time with the start screen up.
bool before_the_end() {
    machine.started = true;
    return ms_of(machine.clock_us) - ms_of(machine.origin_us) < machine.end_ms;
}

void write(const char*, std::size_t) {}
void choose_text_encoding() {}
platform_report start() { return {}; }
text_form output_text_form() { return {.encoding = output_encoding::utf8}; }
platform_report no_file(const char*, const char*, report_words) { return {.fault = platform_fault::dump_not_recording}; }

constexpr platform_backend machine_backend = {
    .choose_text_encoding = choose_text_encoding,
    .start = start,
    .waits = waits_entries,
    .write = write,
    .output_text_form = output_text_form,
    .languages = nullptr,
    .panel_drawn = panel_drawn,
    .kept_state = nullptr,
    .keep = nullptr,
    .open_dump = no_file,
    .open_scenario = no_file,
    .open_file = nullptr,
    .keep_files = nullptr,
    .drop_files = nullptr,
    .output_named = nullptr,
    .say_broken_pipes = nullptr,
    .write_words = nullptr,
};

// The run on the shared waits, with the clock starting at start_us.
draws on_the_waits(const scenario_script& script, std::int64_t reading_cost_us, std::int64_t start_us) {
    machine = {.clock_us = start_us, .reading_cost_us = reading_cost_us, .end_ms = script.end};
    platform_use(machine_backend);
    waits_start(machine_waits, true, nullptr);
    EXPECT_TRUE(safe_start_up());
    machine.origin_us = machine.clock_us;
    const std::int64_t origin = ms_of(machine.origin_us) * us_per_ms;
    for (const scenario_hold& h : script.holds) {
        machine.edges.push_back({origin + h.from * us_per_ms, true});
        machine.edges.push_back({origin + h.to * us_per_ms, false});
    }
    safe_run(before_the_end);
    return machine.drawn;
}

// The same run as --play makes it.
struct played_state {
    vp::ms origin = 0;
    vp::ms end = 0;
    bool started = false;
    draws drawn{};
};

played_state played;

void played_drawn(vp::ms at, bool lamp_lit, bool lock_closed) {
    if (played.started) played.drawn.push_back({at - played.origin, lamp_lit, lock_closed});
}

bool played_before_the_end() {
    played.started = true;
    return vp::now() - played.origin < played.end;
}

draws on_the_virtual_platform(const scenario_script& script) {
    played = {.end = script.end};
    vp::settings s;
    s.keep_record = false;
    s.panel_drawn = played_drawn;
    vp::reset(s);
    EXPECT_TRUE(safe_start_up());
    played.origin = vp::now();
    for (const scenario_hold& h : script.holds) vp::hold(played.origin + h.from, played.origin + h.to);
    safe_run(played_before_the_end);
    return played.drawn;
}

std::vector<std::filesystem::path> scenario_files() {
    std::vector<std::filesystem::path> files;
    for (const char* folder : {SCENARIO_DIR, DOC_DIR})
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".scenario") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

scenario_script read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    scenario_script script;
    scenario_fault fault;
    EXPECT_TRUE(read_scenario(text.str(), script, fault)) << path << ":" << fault.line << ": " << fault.what;
    return script;
}

// How long a look at the clock takes, and where the clock starts: a quick
// machine, one as quick as the virtual platform, a slow one (the browser's
// work between two looks takes a tenth of a millisecond or more), a clock
// that starts in the middle of a tick, and a tick count about to wrap. A
// machine so slow that the device's own work between two waits takes a
// millisecond draws late on any rule.
struct machine_case {
    const char* name;
    std::int64_t reading_cost_us;
    std::int64_t start_us;
    friend void PrintTo(const machine_case& c, std::ostream* os) { *os << c.name; }
};

class shared_waits : public ::testing::TestWithParam<machine_case> {};

TEST_P(shared_waits, draw_every_scenario_at_the_milliseconds_play_draws_it) {
    const std::vector<std::filesystem::path> files = scenario_files();
    ASSERT_GE(files.size(), 2u) << "no scenarios under " << SCENARIO_DIR << " and " << DOC_DIR;
    for (const std::filesystem::path& path : files) {
        SCOPED_TRACE(path.string());
        const scenario_script script = read_file(path);
        const draws expected = on_the_virtual_platform(script);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(on_the_waits(script, GetParam().reading_cost_us, GetParam().start_us), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    machines, shared_waits,
    ::testing::Values(machine_case{"quick", 1, 0}, machine_case{"like_the_virtual_platform", 50, 0},
                      machine_case{"slow", 150, 0},
                      machine_case{"mid_tick_start", 50, 123'456'789'789},
                      machine_case{"tick_count_about_to_wrap", 50, ((std::int64_t{1} << 32) - 2'000) * us_per_ms + 700}),
    [](const auto& info) { return std::string(info.param.name); });

// What a dump is told of the button without key events: a press that comes
// while the key is down by inference (a tap 150 ms after the one before,
// within the silence a lone byte keeps) comes after a release, which the
// dump must hear of first, or it would show two presses as one.
struct note {
    bool down;
    std::uint64_t at_us;
    bool operator==(const note&) const = default;
    friend void PrintTo(const note& n, std::ostream* os) { *os << (n.down ? "down" : "up") << " at " << n.at_us; }
};

std::vector<note> notes;
std::int64_t tap_clock_us = 0;

constexpr waits_driver tap_waits = {
    .now_us = [] { return tap_clock_us; },
    .take_input_until = [](std::int64_t, bool) {},
};

TEST(waits_note, hears_of_the_release_before_a_press_that_comes_while_the_key_is_down) {
    notes.clear();
    tap_clock_us = 1'000'000;
    waits_start(tap_waits, false, [](const key_state& key, std::uint64_t at_us) { notes.push_back({key.down, at_us}); });
    waits_take(key_input::byte, 1'000'000);
    tap_clock_us += 1000;
    EXPECT_EQ(waits_button_query(), 1);
    waits_take(key_input::byte, 1'150'000);
    EXPECT_EQ(notes, (std::vector<note>{{true, 1'000'000}, {true, 1'001'000}, {false, 1'150'000}, {true, 1'150'000}}));
}

}  // namespace
