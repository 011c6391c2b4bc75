#include "waveform/recording.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>

namespace {

// People press a button a few times a second and the lamp blinks at most
// twenty times a second; a ring of this many changes rides out a disk that
// stalls for a minute.
constexpr std::uint32_t ring_size = 4096;
// Every way out writes what the ring still holds, so the file may lag; one
// wake-up a second is all the recording adds to the safe's own.
constexpr auto writer_period = std::chrono::seconds(1);
// How long a way out waits for a write of the writer thread to end, or for
// another way out to finish the file: writes to a file take microseconds; a
// stalled one is left alone.
constexpr auto finish_wait = std::chrono::milliseconds(500);
constexpr std::size_t out_capacity = 4096;
constexpr std::int64_t us_per_ms = 1000;

enum class kind : std::uint8_t { button, panel };

struct change {
    std::int64_t at_us;
    std::int64_t release_due_us;  // for the button
    kind what;
    bool first;   // the button down, or the lamp lit
    bool second;  // the lock closed
};

change ring[ring_size];
// head is written only by the safe's thread, tail only by whoever writes the
// file; both count changes since the start, and wrap together.
std::atomic<std::uint32_t> head{0};
std::atomic<std::uint32_t> tail{0};
std::atomic<bool> on{false};
std::atomic<bool> writing{false};
std::atomic<bool> stopping{false};
std::atomic<bool> finished{false};
std::atomic<bool> finish_done{false};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "a signal handler reads these");

// What follows is only ever used by one of the writer thread and a way out
// at a time: the writing and stopping flags hand it over.
vcd_sink file_sink = nullptr;
char out[out_capacity];
std::size_t out_length = 0;
vcd_writer vcd;
bool origin_known = false;
std::int64_t origin_us = 0;
bool button_down = false;
std::int64_t button_release_due_us = no_release_due_us;
std::int64_t last_button_edge_ms = -1;

void flush_out() {
    if (out_length > 0) file_sink(out, out_length);
    out_length = 0;
}

void buffered(const char* bytes, std::size_t length) {
    if (out_length + length > sizeof out) flush_out();
    if (length > sizeof out) {
        file_sink(bytes, length);
        return;
    }
    std::memcpy(out + out_length, bytes, length);
    out_length += length;
}

void push(const change& c) {
    if (!on.load(std::memory_order_relaxed)) return;
    const std::uint32_t h = head.load(std::memory_order_relaxed);
    if (h - tail.load(std::memory_order_acquire) == ring_size) return;
    ring[h % ring_size] = c;
    head.store(h + 1, std::memory_order_release);
}

// Milliseconds from the start screen; a change before it counts as time 0.
std::int64_t dump_ms(std::int64_t at_us) {
    if (!origin_known || at_us < origin_us) return 0;
    return (at_us - origin_us) / us_per_ms;
}

// A press and its release taken in the same millisecond (a console that
// reports a typed key as both at once, a terminal whose two events came in
// one read) would cancel out in the dump's step: the later edge goes in the
// next step, so that every press the safe counted shows.
void set_button(std::int64_t at_ms, bool down) {
    if (at_ms <= last_button_edge_ms) at_ms = last_button_edge_ms + 1;
    vcd_set(vcd, at_ms, vcd_wire::button, down);
    last_button_edge_ms = at_ms;
}

// A key held by repeated bytes and then left alone is let go when silence
// runs out, though the platform notices that only when it next looks.
void release_by_silence_before(std::int64_t at_us) {
    if (!button_down || button_release_due_us == no_release_due_us || button_release_due_us > at_us) return;
    set_button(dump_ms(button_release_due_us), false);
    button_down = false;
}

void take(const change& c) {
    release_by_silence_before(c.at_us);
    if (c.what == kind::panel && !origin_known) {
        origin_known = true;
        origin_us = c.at_us;
    }
    const std::int64_t at = dump_ms(c.at_us);
    if (c.what == kind::button) {
        // A release already written by silence stays where it was written.
        if (c.first || button_down) set_button(at, c.first);
        button_down = c.first;
        button_release_due_us = c.release_due_us;
    } else {
        vcd_set(vcd, at, vcd_wire::lamp, c.first);
        vcd_set(vcd, at, vcd_wire::lock, c.second);
    }
}

void drain() {
    const std::uint32_t h = head.load(std::memory_order_acquire);
    std::uint32_t t = tail.load(std::memory_order_relaxed);
    for (; t != h; ++t) take(ring[t % ring_size]);
    flush_out();
    tail.store(t, std::memory_order_release);
}

}  // namespace

void recording_start(vcd_sink sink, const char* version) {
    file_sink = sink;
    // The safe starts with the button up, the lamp dark and the lock open;
    // the start screen's line that shows it closed lasts no time at all.
    vcd_begin(vcd, buffered, version, false, false, false);
    flush_out();
    on.store(true);
}

bool recording_on() { return on.load(std::memory_order_relaxed); }

void recording_button(bool down, std::int64_t at_us, std::int64_t release_due_us) {
    push({at_us, release_due_us, kind::button, down, false});
}

void recording_panel(bool lamp_lit, bool lock_closed, std::int64_t at_us) {
    push({at_us, no_release_due_us, kind::panel, lamp_lit, lock_closed});
}

void recording_write_forever() {
    for (;;) {
        std::this_thread::sleep_for(writer_period);
        writing.store(true);
        if (stopping.load()) {
            writing.store(false);
            return;
        }
        drain();
        writing.store(false);
    }
}

namespace {

// Waits, yielding, until the flag reads want; false when the wait ran out.
// Only calls that are safe in a signal handler (clock_gettime, sched_yield).
bool wait_for(const std::atomic<bool>& done, bool want) {
    const auto end = std::chrono::steady_clock::now() + finish_wait;
    while (done.load() != want) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace

// A second way out (a second Ctrl+C on Windows, whose console events each
// come on a thread of their own) waits for the first to finish the file
// before the process ends. Once the stop is set, the writer thread either
// is mid-write, and is waited for, or will see the stop and write nothing.
void recording_finish(std::int64_t at_us) {
    if (finished.exchange(true)) {
        wait_for(finish_done, true);
        return;
    }
    if (!on.load()) {
        finish_done.store(true);
        return;
    }
    stopping.store(true);
    if (wait_for(writing, false)) {
        on.store(false);
        drain();
        release_by_silence_before(at_us);
        vcd_end(vcd, dump_ms(at_us));
        flush_out();
    }
    finish_done.store(true);
}
