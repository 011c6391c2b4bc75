// The scenario player in a web page: the same reader, player and checks as
// --play, built as a module of its own that the page runs in a worker
// (platform/web/player_worker.js). Its device and virtual platform live in
// that module's own memory, so a play shares no variable with the live safe
// in the page and never holds up its thread. Each play gets a fresh worker:
// a run starts from the device's first state, as a run of --play does.
//
// The page hands over the text, then asks for the play; what it finds comes
// back through the calls below, in the order a reader of --play's output
// meets it: a fault, or the run (the button, the panel, its end), then each
// expectation in the order of the file.

#include <cstddef>
#include <string>

#include "program/scenario_run.h"
#include "program/scenario_script.h"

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
void web_player_hold(double from, double to);
void web_player_panel(double at, int lamp_lit, int lock_closed);
void web_player_end(double at);
void web_player_expectation(double line, int on_lock, double from, double until, const char* unmet);
}

namespace {

void tell_panel(scenario_ms at, bool lamp_lit, bool lock_closed) {
    web_player_panel(static_cast<double>(at), lamp_lit ? 1 : 0, lock_closed ? 1 : 0);
}

}  // namespace

// The page's calls, exported by name by the build.

// The most of a text the page need hand over: one byte past the most a
// scenario may hold, so that the reader refuses a larger one as --play does.
extern "C" std::size_t web_play_most_bytes() { return scenario_max_bytes + 1; }

// Room for the scenario's bytes, at most web_play_most_bytes(), which the page
// writes in before it calls web_play.
extern "C" char* web_play_text(std::size_t length) {
    state.text.assign(length, '\0');
    return state.text.data();
}

extern "C" void web_play() {
    scenario_fault fault;
    if (!read_scenario(state.text, state.script, fault)) {
        web_player_fault(static_cast<double>(fault.line), fault.what.c_str());
        return;
    }
    state.text = {};
    for (const scenario_hold& h : state.script.holds)
        web_player_hold(static_cast<double>(h.from), static_cast<double>(h.to));
    const panel_history shown = run_scenario(state.script, tell_panel, nullptr, nullptr);
    web_player_end(static_cast<double>(state.script.end));
    for (const scenario_expectation& expected : state.script.expectations)
        web_player_expectation(static_cast<double>(expected.line), expected.wire == scenario_wire::lock ? 1 : 0,
                               static_cast<double>(expected.from), static_cast<double>(expected.until),
                               unmet_expectation(expected, shown).c_str());
}

// The worker calls web_play_text and web_play; there is nothing to start.
int main() { return 0; }
