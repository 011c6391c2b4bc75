// Arbitrary bytes as a dump, as --play takes them: read, and when they read
// well, played again with the lamp and the lock held against the replay.
//
// Either the reader names a line within the text (or none, for the whole)
// and says what is wrong in printable ASCII, short enough for one line, or
// the record keeps its promises: a button, edges in order that each change
// their wire, none after the end; its presses read back as a scenario the
// player takes, with the same holds; and the replay, its presses placed as
// it goes, ends with a first departure, if any, that is printable. A crash, a hang or a broken promise stops the run.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "program/dump_replay.h"
#include "program/scenario_run.h"
#include "program/scenario_script.h"
#include "waveform/dump_reader.h"
#include "waveform/scenario_writer.h"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

// Longer runs are read and checked, not played: the reader is what meets
// outside input, and five seconds hold a poll, a hold and the first prompt;
// the fuzzer spends its time on the shapes of dumps rather than on idle
// seconds of the safe, which the scenario fuzzer plays.
constexpr scenario_ms played_at_most_ms = 5'000;
// Longer than any message the reader words: a quoted word is cut at 32
// bytes, each escaped in four characters.
constexpr std::size_t longest_message = 256;

bool printable(const std::string& text) {
    for (const char c : text)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

void check_wire(const dump_wire& wire, std::int64_t end) {
    bool value = wire.initial;
    std::int64_t after = 0;
    for (const dump_edge& e : wire.edges) {
        check(wire.present && e.value != value && e.at_ms >= after && e.at_ms <= end);
        value = e.value;
        after = e.at_ms;
    }
}

void on_panel(scenario_ms, bool, bool) {}

// Lines as the reader counts them: each ends at a CR, an LF or both.
std::int64_t line_count(std::string_view text) {
    std::int64_t lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++lines;
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!looks_like_dump(text)) return 0;
    dump_record dump;
    dump_fault fault;
    if (!read_dump(text, dump, fault)) {
        const std::int64_t lines = line_count(text);
        check(fault.line >= 0 && fault.line <= lines);
        check(!fault.what.empty() && fault.what.size() <= longest_message && printable(fault.what));
        return 0;
    }
    check(dump.button.present && dump.end_ms >= 0 && dump.end_ms <= dump_latest_ms);
    for (const dump_wire* wire : {&dump.button, &dump.lamp, &dump.lock, &dump.power}) check_wire(*wire, dump.end_ms);
    // Each cut in a millisecond of its own, in order, within the run.
    for (std::size_t i = 0; i < dump.cuts_ms.size(); ++i)
        check(dump.cuts_ms[i] >= 0 && dump.cuts_ms[i] <= dump.end_ms && (i == 0 || dump.cuts_ms[i] > dump.cuts_ms[i - 1]));

    // The presses as a scenario read back: the same holds, give or take the
    // millisecond a scenario puts between events that share one.
    const scenario_script script = script_of_dump(dump);
    scenario_script saved;
    scenario_fault saved_fault;
    const std::string scenario = scenario_of_run(dump.button.initial, dump.button.edges, dump.end_ms, "fuzz");
    const bool read = read_scenario(scenario, saved, saved_fault);
    const auto edges = static_cast<std::int64_t>(dump.button.edges.size());
    check(read || dump.end_ms + edges + 1 > scenario_latest_ms);
    // A button down from the start and let go at 0 shares that millisecond
    // with its press as much as two edges do.
    const bool crowded = std::adjacent_find(dump.button.edges.begin(), dump.button.edges.end(),
                                            [](const dump_edge& a, const dump_edge& b) {
                                                return a.at_ms == b.at_ms;
                                            }) != dump.button.edges.end() ||
                         (dump.button.initial && !dump.button.edges.empty() && dump.button.edges[0].at_ms == 0);
    // An event on the end's own millisecond moves the scenario's end on.
    if (read && !crowded && saved.end == script.end) {
        check(saved.holds.size() == script.holds.size());
        for (std::size_t i = 0; i < script.holds.size(); ++i)
            check(saved.holds[i].from == script.holds[i].from && saved.holds[i].to == script.holds[i].to);
    }

    if (script.end > played_at_most_ms) return 0;
    scenario_script played;
    const panel_history shown = replay_run(dump, played, on_panel, nullptr, "fuzz");
    for (const scenario_ms tolerance : {scenario_ms{0}, replay_tolerance_ms})
        check(printable(first_departure(dump, shown, tolerance)));
    return 0;
}
