// The scenario player in a web page: the same readers, player and checks as
// --play, for a scenario or a dump, and the same writer of a run's presses
// as a scenario as --save-scenario, built as a module of its own that the page runs in a worker
// (platform/web/player_worker.js). Its device and virtual platform live in
// that module's own memory, so a play shares no variable with the live safe
// in the page and never holds up its thread. Each play gets a fresh worker:
// a run starts from the device's first state, as a run of --play does.
//
// The page hands over the text, then asks for the play; what it finds comes
// back through the calls below, in the order a reader of --play's output
// meets it: a fault, a scenario the page cannot play, or the run (the button, the panel, its end), then each
// expectation in the order of the file, or for a dump where the replay first
// departs from it.

#include <cstddef>
#include <string>

#include "program/dump_replay.h"
#include "program/scenario_run.h"
#include "program/scenario_script.h"
#include "waveform/dump_reader.h"
#include "waveform/scenario_writer.h"

static_assert(dump_max_bytes == scenario_max_bytes, "one most serves both");

namespace {

struct player_state {
    std::string text;
    scenario_script script;
};

player_state state;

}  // namespace

// The result, told to the worker's script as it comes
// (platform/web/player_library.js). A time is in whole milliseconds from the
// start screen; words are UTF-8, as --play prints them.
extern "C" {
void web_player_fault(double line, const char* words);
void web_player_refusal(double line, const char* words);
void web_player_hold(double from, double to);
void web_player_panel(double at, int lamp_lit, int lock_closed);
void web_player_end(double at);
void web_player_expectation(double line, int on_lock, double from, double until, const char* unmet);
void web_player_departure(const char* words);
void web_player_scenario(const char* text);
}

namespace {

void tell_panel(scenario_ms at, bool lamp_lit, bool lock_closed) {
    web_player_panel(static_cast<double>(at), lamp_lit ? 1 : 0, lock_closed ? 1 : 0);
}

panel_history run(const scenario_script& script) {
    for (const scenario_hold& h : script.holds)
        web_player_hold(static_cast<double>(h.from), static_cast<double>(h.to));
    panel_history shown = run_scenario(script, tell_panel, nullptr, nullptr);
    web_player_end(static_cast<double>(script.end));
    return shown;
}

void play_scenario() {
    scenario_fault fault;
    if (!read_scenario(state.text, state.script, fault)) {
        web_player_fault(static_cast<double>(fault.line), fault.what.c_str());
        return;
    }
    state.text = {};
    // A reset plays a board's power cut, which a page has none of: it keeps
    // nothing, so the scenario would say what no page can show. Refused
    // whole, at its first reset, before anything is played.
    if (!state.script.resets.empty()) {
        web_player_refusal(static_cast<double>(state.script.resets.front().line),
                           "a reset cuts the power, which a page cannot: play this scenario with safe --play");
        return;
    }
    const panel_history shown = run(state.script);
    for (const scenario_expectation& expected : state.script.expectations)
        web_player_expectation(static_cast<double>(expected.line), expected.wire == scenario_wire::lock ? 1 : 0,
                               static_cast<double>(expected.from), static_cast<double>(expected.until),
                               unmet_expectation(expected, shown).c_str());
}

// The text read as a dump; false, the fault told, when it does not read.
bool read_dump_text(dump_record& dump) {
    dump_fault fault;
    if (!read_dump(state.text, dump, fault)) {
        web_player_fault(static_cast<double>(fault.line), fault.what.c_str());
        return false;
    }
    state.text = {};
    return true;
}

// A run played again, with the tolerance --play takes by default for it.
void replay_dump() {
    dump_record dump;
    if (!read_dump_text(dump)) return;
    // Its presses are placed as the replay goes, so they are told after it.
    const panel_history shown = replay_run(dump, state.script, tell_panel, nullptr, nullptr);
    for (const scenario_hold& h : state.script.holds)
        web_player_hold(static_cast<double>(h.from), static_cast<double>(h.to));
    web_player_end(static_cast<double>(state.script.end));
    web_player_departure(first_departure(dump, shown, replay_default_tolerance_ms(dump)).c_str());
}

}  // namespace

// The page's calls, exported by name by the build.

// The most of a text the page need hand over: one byte past the most a
// scenario or a dump may hold, so that the reader refuses a larger one as
// --play does.
extern "C" std::size_t web_play_most_bytes() { return scenario_max_bytes + 1; }

// Room for the text's bytes, at most web_play_most_bytes(), which the page
// writes in before it calls web_play or web_scenario_of_dump.
extern "C" char* web_play_text(std::size_t length) {
    state.text.assign(length, '\0');
    return state.text.data();
}

// Plays the text, a scenario or a dump as its content says.
extern "C" void web_play() {
    if (looks_like_dump(state.text)) {
        replay_dump();
    } else {
        play_scenario();
    }
}

// The presses and releases of the dump in the text, the live run's, as a
// scenario that --play plays.
extern "C" void web_scenario_of_dump() {
    dump_record dump;
    if (!read_dump_text(dump)) return;
    web_player_scenario(
        scenario_of_run(dump.button.initial, dump.button.edges, dump.end_ms, "safe " SAFE_VERSION).c_str());
}

// The worker calls the functions above; there is nothing to start.
int main() { return 0; }
