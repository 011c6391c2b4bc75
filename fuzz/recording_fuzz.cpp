// Arbitrary runs through the recorder and the waveform writer: changes of the
// button and the panel at arbitrary times, writer turns at arbitrary moments,
// and bursts that fill the ring, then the end of the run.
//
// The dump must read back strictly, and agree with what a model of the ring
// says was kept: a gap marked (a comment, every wire unknown) for every time
// the ring filled, the lamp and the lock where the kept changes put them,
// every kept press of the button as one rising edge, and no wire at the end
// showing a value it no longer had.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/vcd_reader.h"
#include "waveform/recording.h"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

std::string written;
void into_memory(const char* bytes, std::size_t length) { written.append(bytes, length); }

constexpr std::int64_t start_us = 7'000'000;
constexpr std::int64_t us_per_ms = 1000;
constexpr std::size_t max_changes = 40'000;

// A change the ring kept, as the writer takes it: a resumption carries every
// wire as it stood and the time of the first change lost.
struct kept {
    enum { button, panel, resumption } what;
    std::int64_t at_us;
    bool down;
    std::int64_t due_us;
    bool lamp;
    bool lock;
    std::int64_t lost_from_us;
};

// The ring as the recorder's contract describes it: a change that finds it
// full is lost, and the next one that finds room goes in as a resumption.
struct model {
    std::uint32_t in_ring = 0;
    bool losing = false;
    std::int64_t lost_from_us = 0;
    bool down = false;
    std::int64_t due_us = no_release_due_us;
    bool lamp = false;
    bool lock = false;
    std::vector<kept> stream;
};

void hand_over(model& m, kept change) {
    if (m.in_ring == recording_ring_size) {
        if (!m.losing) m.lost_from_us = change.at_us;
        m.losing = true;
        return;
    }
    ++m.in_ring;
    if (m.losing) change = {kept::resumption, change.at_us, m.down, m.due_us, m.lamp, m.lock, m.lost_from_us};
    m.losing = false;
    m.stream.push_back(change);
}

void button(model& m, bool down, std::int64_t at_us, std::int64_t due_us) {
    recording_button(down, at_us, due_us);
    m.down = down;
    m.due_us = due_us;
    hand_over(m, {kept::button, at_us, down, due_us, false, false, 0});
}

void panel(model& m, bool lamp, bool lock, std::int64_t at_us) {
    recording_panel(lamp, lock, at_us);
    m.lamp = lamp;
    m.lock = lock;
    hand_over(m, {kept::panel, at_us, false, 0, lamp, lock, 0});
}

std::int64_t dump_ms(std::int64_t at_us) { return at_us < start_us ? 0 : (at_us - start_us) / us_per_ms; }

// Where a wire stands at the end of a millisecond: '1', '0' or 'x'.
char value_at(const vcd_dump& dump, const std::string& wire, std::int64_t at_ms) {
    char value = dump.initial.at(wire) ? '1' : '0';
    for (const vcd_change& c : dump.changes) {
        if (c.at_ms > at_ms) break;
        if (c.wire == wire) value = c.unknown ? 'x' : c.value ? '1' : '0';
    }
    return value;
}

// The first moment after at_ms at which the dump gives every wire a value:
// where recording resumed.
std::int64_t resumed_at(const vcd_dump& dump, std::int64_t at_ms) {
    for (const vcd_change& c : dump.changes)
        if (c.at_ms > at_ms && !c.unknown) return c.at_ms;
    return -1;
}

// Replays what the ring kept by the writer's documented rules: a change in
// a millisecond behind the step being gathered joins that step, and each
// edge of the button, and each change of the lamp, takes a millisecond of its
// own. Checks the lamp and the
// lock at every kept change, counts the presses, and checks the end.
void check_kept(const vcd_dump& dump, const model& m, std::int64_t end_us) {
    std::int64_t step = 0;
    std::int64_t edge = -1;
    std::int64_t lamp_edge = -1;
    bool shown_lamp = false;
    bool shown_down = false;
    std::int64_t shown_due = no_release_due_us;
    std::size_t presses = 0;
    std::size_t gap = 0;
    // The step each panel change went into, and where each gap was marked
    // (with no change).
    std::vector<std::pair<std::int64_t, const kept*>> panel_steps;
    const auto set_button = [&](std::int64_t ms) {
        if (ms <= edge) ms = edge + 1;
        if (ms > step) step = ms;
        edge = step;
    };
    const auto release_by_silence = [&](std::int64_t at_us) {
        if (!shown_down || shown_due == no_release_due_us || shown_due > at_us) return;
        set_button(dump_ms(shown_due));
        shown_down = false;
    };
    for (std::size_t i = 0; i < m.stream.size(); ++i) {
        const kept& c = m.stream[i];
        if (c.what == kept::resumption) {
            release_by_silence(c.lost_from_us);
            check(gap < dump.comments.size());
            const std::int64_t marked = dump.comments[gap++].at_ms;
            check(marked >= dump_ms(c.lost_from_us) && marked >= step);
            step = edge = lamp_edge = resumed_at(dump, marked);
            shown_lamp = c.lamp;
            panel_steps.push_back({marked, nullptr});
            check(step > marked && step >= dump_ms(c.at_us));
            shown_down = c.down && !(c.due_us != no_release_due_us && c.due_us <= c.at_us);
            shown_due = c.due_us;
            continue;
        }
        release_by_silence(c.at_us);
        if (c.what == kept::button) {
            if (c.down || shown_down) set_button(dump_ms(c.at_us));
            presses += c.down && !shown_down ? 1 : 0;
            shown_down = c.down;
            shown_due = c.due_us;
            continue;
        }
        // A change of the lamp takes a millisecond of its own too.
        std::int64_t ms = dump_ms(c.at_us);
        const bool lamp_changes = c.lamp != shown_lamp;
        if (lamp_changes && ms == lamp_edge) ms = lamp_edge + 1;
        if (ms > step) step = ms;
        if (lamp_changes) lamp_edge = step;
        shown_lamp = c.lamp;
        panel_steps.push_back({step, &c});
    }
    release_by_silence(end_us);
    if (m.losing && gap < dump.comments.size()) panel_steps.push_back({dump.comments[gap].at_ms, nullptr});

    // The lamp and the lock as the last panel change of each step left them,
    // unless a change lost in the same millisecond makes them unknown there.
    for (std::size_t i = 0; i < panel_steps.size(); ++i) {
        const auto [at, c] = panel_steps[i];
        if (c == nullptr) continue;
        if (i + 1 < panel_steps.size()) {
            const auto [next_at, next] = panel_steps[i + 1];
            if (next_at == at || (next == nullptr && next_at <= at)) continue;
        }
        check(value_at(dump, "lamp", at) == (c->lamp ? '1' : '0'));
        check(value_at(dump, "lock", at) == (c->lock ? '1' : '0'));
    }

    // Every kept press is one rising edge; a value after x starts afresh.
    std::size_t rises = 0;
    char before = dump.initial.at("button") ? '1' : '0';
    for (const vcd_change& c : changes_of(dump, "button")) {
        const char now = c.unknown ? 'x' : c.value ? '1' : '0';
        rises += before == '0' && now == '1' ? 1 : 0;
        before = now;
    }
    check(rises == presses);

    // At the end every wire shows where it stands, or x if that is not known.
    const std::int64_t last = dump.last_time_ms;
    if (m.losing) {
        check(gap + 1 == dump.comments.size());
        for (const char* wire : {"button", "lamp", "lock"}) check(value_at(dump, wire, last) == 'x');
    } else {
        check(gap == dump.comments.size());
        check(value_at(dump, "lamp", last) == (m.lamp ? '1' : '0'));
        check(value_at(dump, "lock", last) == (m.lock ? '1' : '0'));
        check(value_at(dump, "button", last) == (shown_down ? '1' : '0'));
    }
}

void check_dump(const model& m, std::int64_t end_us) {
    vcd_dump dump;
    std::string why;
    check(read_vcd(written, dump, why));
    check(dump.timescale == "1 ms");
    check(dump.last_time_ms >= dump_ms(end_us));
    // Every gap is marked by a comment and every wire x, and x is nowhere else.
    std::size_t unknowns = 0;
    for (const vcd_change& c : dump.changes) unknowns += c.unknown ? 1 : 0;
    check(unknowns == 3 * dump.comments.size());
    for (const vcd_comment& comment : dump.comments) {
        check(comment.text == recording_gap_words);
        for (const char* wire : {"button", "lamp", "lock"}) check(value_at(dump, wire, comment.at_ms) == 'x');
    }
    check_kept(dump, m, end_us);
}

// Reads the input a byte at a time, zeros once it runs out.
struct reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool more() const { return at < size; }
    std::uint8_t next() { return at < size ? data[at++] : 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    recording_reset();
    written.clear();
    recording_start(into_memory, "fuzz");
    model m;
    std::int64_t now_us = start_us;
    panel(m, false, false, now_us);
    reader in{data, size};
    std::size_t changes = 1;
    while (in.more() && changes < max_changes) {
        const std::uint8_t op = in.next();
        // Steps of a few microseconds to a quarter of a second, so that many
        // changes share a millisecond and many do not.
        now_us += (op >> 3) * (op & 0x4 ? 8'191 : 97);
        switch (op & 0x3) {
            case 0: {
                const std::uint8_t due = in.next();
                button(m, (op & 0x4) != 0, now_us, due & 0x80 ? now_us + (due & 0x7f) * 1'000 : no_release_due_us);
                ++changes;
                break;
            }
            case 1:
                panel(m, (op & 0x4) != 0, (op & 0x20) != 0, now_us);
                ++changes;
                break;
            case 2:
                recording_write_pending();
                m.in_ring = 0;
                break;
            case 3: {
                // A burst of redraws, enough to fill the ring in a few bytes.
                const int count = (in.next() + 1) * 40;
                for (int i = 0; i < count && changes < max_changes; ++i, ++changes)
                    panel(m, i % 2 == 0, (op & 0x4) != 0, now_us + i * 250);
                now_us += count * 250;
                break;
            }
        }
    }
    now_us += 1'000;
    const recording_outcome outcome = recording_finish(now_us);
    check(outcome.ended);
    std::size_t resumptions = 0;
    for (const kept& c : m.stream) resumptions += c.what == kept::resumption ? 1 : 0;
    check(outcome.gaps == resumptions + (m.losing ? 1 : 0));
    check_dump(m, now_us);
    return 0;
}
