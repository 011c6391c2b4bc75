#include "waveform/recording.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>

#include "waveform/dump_wires.h"
#include "waveform/scenario_writer.h"

namespace {

// Every way out writes what the ring still holds, so the file may lag; one
// wake-up a second is all the recording adds to the safe's own.
constexpr auto writer_period = std::chrono::seconds(1);
// How long a way out waits for a write of the writer thread to end, or for
// another way out to finish the file. The sink gives up a stalled write
// sooner than this (platform/*/recording_file.cpp).
constexpr auto finish_wait = std::chrono::milliseconds(500);
constexpr std::size_t out_capacity = 4096;
constexpr std::int64_t us_per_ms = 1000;
constexpr std::int64_t nothing_lost = -1;

// Where every wire stands.
struct wires {
    bool button_down = false;
    std::int64_t release_due_us = no_release_due_us;  // of a button held by bytes
    bool lamp_lit = false;
    bool lock_closed = false;
};

enum class kind : std::uint8_t { button, panel, resume };

// A button change carries the button's fields of now, a panel change the
// lamp's and the lock's; a resumption all of them, as they stand after the
// change that found room again, and the time of the first change lost.
struct change {
    kind what;
    std::int64_t at_us;
    std::int64_t lost_from_us;
    wires now;
};

// An atomic that the state's reset may overwrite, which it does only while
// no other thread records.
template <typename T>
struct atomic_field : std::atomic<T> {
    static_assert(std::atomic<T>::is_always_lock_free, "a signal handler reads it");
    constexpr atomic_field(T value = T{}) noexcept : std::atomic<T>(value) {}
    atomic_field& operator=(const atomic_field& other) noexcept {
        this->store(other.load());
        return *this;
    }
};

// Touched only by the safe's thread, which hands changes over.
struct safe_thread_side {
    wires now;  // as last handed over, whether the ring kept it or not
};

// Shared between the safe's thread, the writer thread and a way out.
struct handover {
    // head is written only by the safe's thread, tail only by whoever writes
    // the file; both count changes since the start, and wrap together.
    atomic_field<std::uint32_t> head;
    atomic_field<std::uint32_t> tail;
    // The first change dropped since the ring last had room; written by the
    // safe's thread only, read by a way out that finds the ring full.
    atomic_field<std::int64_t> lost_from_us{nothing_lost};
    atomic_field<bool> on;
    atomic_field<bool> writing;
    atomic_field<bool> stopping;
    atomic_field<bool> finished;
    atomic_field<bool> finish_done;
};

// Used by one of the writer thread and a way out at a time: the writing and
// stopping flags hand it over.
struct file_side {
    vcd_sink sink = nullptr;
    char out[out_capacity] = {};
    std::size_t out_length = 0;
    dump_wires dump = {};
    bool origin_known = false;
    std::int64_t origin_us = 0;
    bool button_down = false;  // as the dump shows it
    std::int64_t button_release_due_us = no_release_due_us;
    std::uint32_t gaps = 0;
    // The scenario of the run's presses, if one is saved: the button as it
    // shows there, its last line's time, and whether it has ended.
    vcd_sink scenario = nullptr;
    bool scenario_down = false;
    std::int64_t last_scenario_ms = -1;
    bool scenario_over = false;
};

struct recorder {
    safe_thread_side safe_thread;
    handover shared;
    file_side file;
};

recorder state;
// Only the changes between tail and head are ever read: a reset leaves the
// slots as they are.
change ring[recording_ring_size];

void flush_out() {
    file_side& f = state.file;
    // A scenario saved without a dump: the dump's text goes nowhere.
    if (f.out_length > 0 && f.sink != nullptr) f.sink(f.out, f.out_length);
    f.out_length = 0;
}

void buffered(const char* bytes, std::size_t length) {
    file_side& f = state.file;
    if (f.out_length + length > sizeof f.out) flush_out();
    if (length > sizeof f.out) {
        f.sink(bytes, length);
        return;
    }
    std::memcpy(f.out + f.out_length, bytes, length);
    f.out_length += length;
}

// A full ring drops the change but keeps where the wires stand, so that the
// change that next finds room can say it: it goes in as a resumption, which
// takes one slot like any change.
void push(const change& c) {
    handover& s = state.shared;
    if (!s.on.load(std::memory_order_relaxed)) return;
    wires& now = state.safe_thread.now;
    if (c.what == kind::button) {
        now.button_down = c.now.button_down;
        now.release_due_us = c.now.release_due_us;
    } else {
        now.lamp_lit = c.now.lamp_lit;
        now.lock_closed = c.now.lock_closed;
    }
    const std::uint32_t h = s.head.load(std::memory_order_relaxed);
    const std::int64_t lost_from = s.lost_from_us.load(std::memory_order_relaxed);
    if (h - s.tail.load(std::memory_order_acquire) == recording_ring_size) {
        if (lost_from == nothing_lost) s.lost_from_us.store(c.at_us, std::memory_order_relaxed);
        return;
    }
    ring[h % recording_ring_size] =
        lost_from == nothing_lost ? c : change{kind::resume, c.at_us, lost_from, now};
    s.head.store(h + 1, std::memory_order_release);
    if (lost_from != nothing_lost) s.lost_from_us.store(nothing_lost, std::memory_order_relaxed);
}

// Milliseconds from the start screen; a change before it counts as time 0.
std::int64_t dump_ms(std::int64_t at_us) {
    const file_side& f = state.file;
    if (!f.origin_known || at_us < f.origin_us) return 0;
    return (at_us - f.origin_us) / us_per_ms;
}

// One line of the scenario, each in a later millisecond than the last, as a
// scenario's events are.
void scenario_line(std::int64_t at_ms, scenario_event what) {
    file_side& f = state.file;
    if (f.scenario == nullptr || f.scenario_over) return;
    if (at_ms <= f.last_scenario_ms) at_ms = f.last_scenario_ms + 1;
    char line[scenario_event_max];
    f.scenario(line, scenario_event_text(at_ms, what, line));
    f.last_scenario_ms = at_ms;
    if (what == scenario_event::end) f.scenario_over = true;
}

void scenario_button(std::int64_t at_ms, bool down) {
    file_side& f = state.file;
    if (down == f.scenario_down) return;
    f.scenario_down = down;
    scenario_line(at_ms, down ? scenario_event::press : scenario_event::release);
}

// A key held by repeated bytes and then left alone is let go when silence
// runs out, though the platform notices that only when it next looks.
void release_by_silence_before(std::int64_t at_us) {
    file_side& f = state.file;
    if (!f.button_down || f.button_release_due_us == no_release_due_us || f.button_release_due_us > at_us)
        return;
    scenario_button(dump_wires_button(f.dump, dump_ms(f.button_release_due_us), false), false);
    f.button_down = false;
}

// The changes lost are unknown: the dump shows every wire as x from the first
// of them, so that none keeps a value it may no longer have.
void mark_gap(std::int64_t lost_from_us) {
    file_side& f = state.file;
    release_by_silence_before(lost_from_us);
    vcd_gap(f.dump.vcd, dump_ms(lost_from_us), recording_gap_words);
    ++f.gaps;
    if (f.scenario != nullptr && !f.scenario_over) {
        constexpr char why[] = "# The presses end here: ";
        f.scenario(why, sizeof why - 1);
        f.scenario(recording_gap_words, sizeof recording_gap_words - 1);
        f.scenario("\n", 1);
        scenario_line(f.dump.vcd.step_ms, scenario_event::end);
    }
}

void resume(const change& c) {
    file_side& f = state.file;
    mark_gap(c.lost_from_us);
    const bool released_by_silence =
        c.now.release_due_us != no_release_due_us && c.now.release_due_us <= c.at_us;
    f.button_down = c.now.button_down && !released_by_silence;
    f.button_release_due_us = c.now.release_due_us;
    dump_wires_resume(f.dump, dump_ms(c.at_us), f.button_down, c.now.lamp_lit, c.now.lock_closed);
}

void take(const change& c) {
    file_side& f = state.file;
    if (c.what == kind::resume) {
        resume(c);
        return;
    }
    release_by_silence_before(c.at_us);
    if (c.what == kind::panel && !f.origin_known) {
        f.origin_known = true;
        f.origin_us = c.at_us;
    }
    const std::int64_t at = dump_ms(c.at_us);
    if (c.what == kind::button) {
        // A release already written by silence stays where it was written.
        if (c.now.button_down || f.button_down)
            scenario_button(dump_wires_button(f.dump, at, c.now.button_down), c.now.button_down);
        f.button_down = c.now.button_down;
        f.button_release_due_us = c.now.release_due_us;
    } else {
        dump_wires_lamp(f.dump, at, c.now.lamp_lit);
        dump_wires_lock(f.dump, at, c.now.lock_closed);
    }
}

void drain() {
    handover& s = state.shared;
    const std::uint32_t h = s.head.load(std::memory_order_acquire);
    std::uint32_t t = s.tail.load(std::memory_order_relaxed);
    for (; t != h; ++t) take(ring[t % recording_ring_size]);
    flush_out();
    s.tail.store(t, std::memory_order_release);
}

// Waits, yielding, until the flag reads want; false when the wait ran out.
// Only calls that are safe in a signal handler (clock_gettime, sched_yield).
bool wait_for(const std::atomic<bool>& flag, bool want) {
    const auto end = std::chrono::steady_clock::now() + finish_wait;
    while (flag.load() != want) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace

void recording_start(vcd_sink sink, const char* version) {
    state.file.sink = sink;
    // The safe starts with the button up, the lamp dark and the lock open;
    // the start screen's line that shows it closed lasts no time at all.
    dump_wires_begin(state.file.dump, buffered, version, false, false);
    flush_out();
    state.shared.on.store(true);
}

void recording_save_scenario(vcd_sink sink, const char* version) {
    file_side& f = state.file;
    if (!state.shared.on.load()) {
        dump_wires_begin(f.dump, buffered, version, false, false);
        f.out_length = 0;
    }
    f.scenario = sink;
    char head[256];
    sink(head, scenario_head_text(version, head, sizeof head));
    state.shared.on.store(true);
}

bool recording_on() { return state.shared.on.load(std::memory_order_relaxed); }

void recording_button(bool down, std::int64_t at_us, std::int64_t release_due_us) {
    push({kind::button, at_us, nothing_lost, {.button_down = down, .release_due_us = release_due_us}});
}

void recording_panel(bool lamp_lit, bool lock_closed, std::int64_t at_us) {
    push({kind::panel, at_us, nothing_lost, {.lamp_lit = lamp_lit, .lock_closed = lock_closed}});
}

void recording_write_pending() {
    handover& s = state.shared;
    s.writing.store(true);
    if (!s.stopping.load()) drain();
    s.writing.store(false);
}

void recording_write_forever() {
    while (!state.shared.stopping.load()) {
        std::this_thread::sleep_for(writer_period);
        recording_write_pending();
    }
}

// A second way out (a second Ctrl+C on Windows, whose console events each
// come on a thread of their own) waits for the first to finish the file
// before the process ends. Once the stop is set, the writer thread either
// is mid-write, and is waited for, or will see the stop and write nothing.
recording_outcome recording_finish(std::int64_t at_us) {
    handover& s = state.shared;
    if (s.finished.exchange(true)) {
        wait_for(s.finish_done, true);
        return {};
    }
    recording_outcome outcome;
    if (s.on.load()) {
        s.stopping.store(true);
        outcome.ended = wait_for(s.writing, false);
        if (outcome.ended) {
            s.on.store(false);
            drain();
            // Changes lost since the ring last had room stay unknown to the end.
            const std::int64_t lost_from = s.lost_from_us.load();
            if (lost_from != nothing_lost) mark_gap(lost_from);
            release_by_silence_before(at_us);
            vcd_end(state.file.dump.vcd, dump_ms(at_us));
            scenario_line(dump_ms(at_us), scenario_event::end);
            flush_out();
            outcome.gaps = state.file.gaps;
        }
    }
    s.finish_done.store(true);
    return outcome;
}

void recording_reset() { state = {}; }
