#include "program/scenario_run.h"

#include <algorithm>
#include <csetjmp>
#include <utility>
#include <vector>

#include "device/control.h"
#include "platform/virtual/virtual_platform.h"
#include "waveform/dump_wires.h"

namespace {

// What the player plays, and how far it has got; a run starts from
// `state = {}`. Times are milliseconds from the start screen.
struct player_state {
    const scenario_script* script = nullptr;
    scenario_script* growing = nullptr;  // the script a follower adds to
    panel_follower follow = nullptr;
    panel_sink panel = nullptr;
    vcd_sink dump = nullptr;
    const char* version = nullptr;
    vp::ms origin = 0;
    bool started = false;
    bool shown_lamp = false;
    bool shown_lock = false;
    // Started again after a power cut, and the start screen's own status
    // line not yet drawn.
    bool starting_again = false;
    panel_history shown;
    dump_wires wires{};
    std::size_t next_edge = 0;  // the next of the button's edges to dump
};

player_state state;

// The button's edges are the scenario's own, known before the run: each goes
// into the dump before the first panel change that comes after it.
void dump_button_until(vp::ms at) {
    const std::vector<scenario_hold>& holds = state.script->holds;
    for (;; ++state.next_edge) {
        const std::size_t hold = state.next_edge / 2;
        if (hold >= holds.size()) return;
        const bool down = state.next_edge % 2 == 0;
        const vp::ms edge = down ? holds[hold].from : holds[hold].to;
        if (edge > at) return;
        dump_wires_button(state.wires, edge, down);
    }
}

// A change of the panel, told to the timeline, the expectations, the dump
// and the follower.
void show(vp::ms at, bool lamp_lit, bool lock_closed) {
    if (at > state.script->end || (lamp_lit == state.shown_lamp && lock_closed == state.shown_lock)) return;
    const bool lamp_changed = lamp_lit != state.shown_lamp;
    const bool lock_changed = lock_closed != state.shown_lock;
    state.shown_lamp = lamp_lit;
    state.shown_lock = lock_closed;
    note_change(state.shown.lamp, at, lamp_lit);
    note_change(state.shown.lock, at, lock_closed);
    state.panel(at, lamp_lit, lock_closed);
    if (state.dump != nullptr) {
        dump_button_until(at);
        // The lamp lit and put out in one millisecond (the first poll after a
        // penalty, answering a press made during it) shows one millisecond
        // wide, as the printed timeline shows it.
        if (lamp_changed) dump_wires_lamp(state.wires, at, lamp_lit);
        if (lock_changed) dump_wires_lock(state.wires, at, lock_closed);
    }
    if (state.follow != nullptr) state.follow(at, lamp_lit, lock_closed);
}

// The start screen's own status line shows the lock closed for no time at
// all, at the first start as after a power cut; the timeline begins with
// what the panel shows once it is up.
void on_panel(vp::ms at, bool lamp_lit, bool lock_closed) {
    at -= state.origin;
    if (!state.started) {
        state.shown_lamp = lamp_lit;
        state.shown_lock = lock_closed;
        return;
    }
    if (state.starting_again) {
        state.starting_again = false;
        return;
    }
    show(at, lamp_lit, lock_closed);
}

// The loop asks this before each pass; its first question comes once the
// start screen is up, which is where the timeline and the dump begin.
bool before_the_end() {
    if (!state.started) {
        state.started = true;
        state.shown.lamp.initial = state.shown_lamp;
        state.shown.lock.initial = state.shown_lock;
        // Presses from the start on are placed before the dump shows the button.
        if (state.follow != nullptr) state.follow(0, state.shown_lamp, state.shown_lock);
        // The dump's definitions go first, so that a file that takes none is
        // known before the timeline's first line.
        if (state.dump != nullptr) {
            dump_wires_begin(state.wires, state.dump, state.version, state.shown_lamp, state.shown_lock, true);
            dump_button_until(0);
        }
        state.panel(0, state.shown_lamp, state.shown_lock);
    }
    return vp::now() - state.origin < state.script->end;
}

// A power cut leaves the device wherever it was blocked: in a pause, a
// window, the penalty, a wait for the release. It is left by a longjmp from
// the virtual platform's wait back to play_from_start() below, the way a
// board's processor simply stops: the device keeps to plain functions with
// trivial locals and no exceptions, so there is nothing on its stack to undo,
// and it needs no word of this.
std::jmp_buf power_cut_jump;

[[noreturn]] void on_power_cut() { std::longjmp(power_cut_jump, 1); }

// The lamp goes dark with the power; the lock shows what the start gives it.
void start_again() {
    if (state.started) {
        const vp::ms at = vp::now() - state.origin;
        if (state.dump != nullptr) {
            dump_button_until(at);
            dump_wires_cut(state.wires, at);
        }
        show(at, false, state.shown_lock);
        state.starting_again = true;
    }
    safe_start_up();
}

// The safe from its start screen to the end, started again at each power cut.
// Nothing here changes between the setjmp and a longjmp back but the
// player's state, which lives outside this frame.
void play_from_start() {
    if (setjmp(power_cut_jump) != 0) start_again();
    safe_run(before_the_end);
}

panel_history run(const scenario_script& script, panel_sink panel, vcd_sink dump, const char* version) {
    state.script = &script;
    state.panel = panel;
    state.dump = dump;
    state.version = version;
    vp::settings s;
    s.keep_record = false;
    s.panel_drawn = on_panel;
    s.power_cut = on_power_cut;
    vp::reset(s);
    safe_start_up();
    state.origin = vp::now();
    for (const scenario_hold& h : script.holds) vp::hold(state.origin + h.from, state.origin + h.to);
    for (const scenario_reset& r : script.resets) vp::cut_power_at(state.origin + r.at);
    play_from_start();
    if (dump != nullptr) {
        dump_button_until(script.end);
        // To the end, or past it to the flash's dark millisecond or the
        // power's return.
        dump_wires_end(state.wires, std::max(script.end, state.wires.vcd.step_ms));
    }
    return std::move(state.shown);
}

}  // namespace

panel_history run_scenario(const scenario_script& script, panel_sink panel, vcd_sink dump,
                           const char* version) {
    state = {};
    return run(script, panel, dump, version);
}

panel_history run_followed(scenario_script& script, panel_sink panel, vcd_sink dump, const char* version,
                           panel_follower follow) {
    state = {};
    state.growing = &script;
    state.follow = follow;
    return run(script, panel, dump, version);
}

void scenario_run_press(scenario_ms from) {
    // Past any end the follower may give the run.
    const scenario_ms to = scenario_latest_ms + 1;
    state.growing->holds.push_back({from, to});
    vp::hold(state.origin + from, state.origin + to);
}

void scenario_run_release(scenario_ms to) {
    state.growing->holds.back().to = to;
    vp::end_last_hold(state.origin + to);
}

void scenario_run_cut(scenario_ms at) {
    state.growing->resets.push_back({at, 0});
    vp::cut_power_at(state.origin + at);
}
