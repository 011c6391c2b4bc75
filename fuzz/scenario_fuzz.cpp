// Arbitrary bytes as a scenario: read, and when they read well, played to the
// end with every expectation checked, as --play does.
//
// Either the reader names a line within the text and says what is wrong in
// printable ASCII, short enough for one line, or the script it gives keeps
// its promises (holds and power cuts in order and inside the run,
// expectations inside it)
// and plays to its end: the virtual clock reaches the end and stops there,
// the panel's changes come in order, and every word about an expectation is
// printable. A crash, a hang or a broken promise stops the run.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "program/scenario_check.h"
#include "program/scenario_run.h"
#include "program/scenario_script.h"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

// An idle virtual second costs the same as the next: runs longer than this
// are read and checked, not played, so that the fuzzer spends its time on
// the shapes of scenarios rather than on hours of an idle safe.
constexpr scenario_ms played_at_most_ms = 1'000'000;
// Longer than any message the reader words: a quoted word is cut at 32
// bytes, each escaped in four characters.
constexpr std::size_t longest_message = 256;

bool printable(const std::string& text) {
    for (const char c : text)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

scenario_ms last_panel_at;
bool panel_in_order;
std::size_t dumped_bytes;

void on_panel(scenario_ms at, bool, bool) {
    panel_in_order = panel_in_order && at >= last_panel_at;
    last_panel_at = at;
}

void on_dump(const char*, std::size_t length) { dumped_bytes += length; }

void check_script(const scenario_script& script) {
    check(script.end >= 0 && script.end <= scenario_latest_ms + scenario_run_on_ms);
    scenario_ms after = -1;
    for (const scenario_hold& h : script.holds) {
        check(h.from > after && h.from < h.to && h.from <= script.end && h.to <= script.end + 1);
        after = h.to - 1;
    }
    after = -1;
    for (const scenario_reset& r : script.resets) {
        check(r.line >= 1 && r.at > after && r.at <= script.end);
        after = r.at;
    }
    for (const scenario_expectation& e : script.expectations) {
        check(e.line >= 1 && e.from >= 0 && e.from <= e.until && e.until <= script.end);
        check(e.what == scenario_expectation::kind::state ? e.until == e.from : e.until > e.from);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    scenario_script script;
    scenario_fault fault;
    if (!read_scenario(text, script, fault)) {
        const auto lines = static_cast<scenario_line>(std::count(text.begin(), text.end(), '\n')) + 1;
        check(size > scenario_max_bytes ? fault.line == 0 : fault.line >= 1 && fault.line <= lines);
        check(!fault.what.empty() && fault.what.size() <= longest_message && printable(fault.what));
        return 0;
    }
    check_script(script);
    if (script.end > played_at_most_ms) return 0;

    last_panel_at = 0;
    panel_in_order = true;
    dumped_bytes = 0;
    const panel_history shown = run_scenario(script, on_panel, size % 2 == 0 ? on_dump : nullptr, "fuzz");
    check(panel_in_order && last_panel_at <= script.end);
    for (const wire_history* wire : {&shown.lamp, &shown.lock})
        for (const wire_change& c : wire->changes) check(c.at >= 0 && c.at <= script.end);
    for (const scenario_expectation& e : script.expectations) check(printable(unmet_expectation(e, shown)));
    return 0;
}
