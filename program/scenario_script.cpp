#include "program/scenario_script.h"

#include <array>

namespace {

constexpr int max_decimals = 3;
constexpr scenario_ms ms_per_s = 1000;

enum class action { press, release, tap, end };

struct action_word {
    std::string_view word;
    action what;
};

constexpr std::array<action_word, 4> action_words = {{
    {"press", action::press},
    {"release", action::release},
    {"tap", action::tap},
    {"end", action::end},
}};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The next word of line from pos on, or an empty view at its end.
std::string_view next_word(std::string_view line, std::size_t& pos) {
    while (pos < line.size() && is_blank(line[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < line.size() && !is_blank(line[pos])) ++pos;
    return line.substr(start, pos - start);
}

// "12", "12.5" or "12.500": seconds, up to three decimals, never negative.
bool read_time(std::string_view word, scenario_ms& at) {
    scenario_ms seconds = 0;
    std::size_t i = 0;
    for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
        seconds = seconds * 10 + (word[i] - '0');
        if (seconds * ms_per_s > scenario_latest_ms) return false;
    }
    if (i == 0) return false;
    scenario_ms fraction = 0;
    int decimals = 0;
    if (i < word.size() && word[i] == '.') {
        for (++i; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
            if (++decimals > max_decimals) return false;
            fraction = fraction * 10 + (word[i] - '0');
        }
        if (decimals == 0) return false;
    }
    if (i != word.size()) return false;
    for (; decimals < max_decimals; ++decimals) fraction *= 10;
    at = seconds * ms_per_s + fraction;
    return at <= scenario_latest_ms;
}

std::string seconds_text(scenario_ms at) {
    std::string fraction = std::to_string(at % ms_per_s);
    return std::to_string(at / ms_per_s) + "." + std::string(3 - fraction.size(), '0') + fraction;
}

// What the lines read so far have left: the button's state, and the line
// that put it there.
struct reading {
    bool down = false;
    int down_since_line = 0;
    scenario_ms last_at = -1;
    int last_line = 0;
    bool ended = false;
    int end_line = 0;
    // A tap holds the button until this time.
    scenario_ms tap_until = -1;
    int tap_line = 0;
};

bool fail(scenario_fault& fault, int line, std::string what) {
    fault = {line, std::move(what)};
    return false;
}

// Checks one event against what came before and adds it to the script.
bool take(reading& r, scenario_script& script, int line, scenario_ms at, action what,
          scenario_fault& fault) {
    if (r.ended) return fail(fault, line, "an event after the end on line " + std::to_string(r.end_line));
    if (at <= r.last_at)
        return fail(fault, line, seconds_text(at) + " is not after " + seconds_text(r.last_at) +
                                     " on line " + std::to_string(r.last_line));
    if (at < r.tap_until)
        return fail(fault, line, "the tap on line " + std::to_string(r.tap_line) +
                                     " holds the button down until " + seconds_text(r.tap_until));
    const std::string since = " (pressed on line " + std::to_string(r.down_since_line) + ")";
    switch (what) {
        case action::press:
            if (r.down) return fail(fault, line, "a press while the button is down" + since);
            r.down = true;
            r.down_since_line = line;
            script.holds.push_back({at, -1});
            break;
        case action::release:
            if (!r.down) return fail(fault, line, "a release while the button is up");
            r.down = false;
            script.holds.back().to = at;
            break;
        case action::tap:
            if (r.down) return fail(fault, line, "a tap while the button is down" + since);
            script.holds.push_back({at, at + scenario_tap_ms});
            r.tap_until = at + scenario_tap_ms;
            r.tap_line = line;
            break;
        case action::end:
            r.ended = true;
            r.end_line = line;
            script.end = at;
            break;
    }
    r.last_at = at;
    r.last_line = line;
    return true;
}

bool read_line(std::string_view text, reading& r, scenario_script& script, int line,
               scenario_fault& fault) {
    const std::size_t comment = text.find('#');
    if (comment != std::string_view::npos) text = text.substr(0, comment);
    std::size_t pos = 0;
    const std::string_view time_word = next_word(text, pos);
    if (time_word.empty()) return true;
    const std::string_view event_word = next_word(text, pos);
    scenario_ms at = 0;
    if (!read_time(time_word, at)) {
        return fail(fault, line, "'" + std::string(time_word) +
                                     "' is not a time in seconds with up to three decimals, "
                                     "at most " + seconds_text(scenario_latest_ms));
    }
    if (event_word.empty()) return fail(fault, line, "no event after the time: press, release, tap or end");
    const action_word* found = nullptr;
    for (const action_word& a : action_words)
        if (a.word == event_word) found = &a;
    if (found == nullptr)
        return fail(fault, line, "'" + std::string(event_word) + "' is not an event: press, release, tap or end");
    const std::string_view extra = next_word(text, pos);
    if (!extra.empty()) return fail(fault, line, "'" + std::string(extra) + "' after the event");
    return take(r, script, line, at, found->what, fault);
}

}  // namespace

bool read_scenario(std::string_view text, scenario_script& script, scenario_fault& fault) {
    script = {};
    reading r;
    int line = 0;
    while (!text.empty()) {
        ++line;
        const std::size_t newline = text.find('\n');
        const std::string_view this_line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        if (!read_line(this_line, r, script, line, fault)) return false;
    }
    if (!r.ended) script.end = (r.last_at < 0 ? 0 : r.last_at) + scenario_run_on_ms;
    // Held on past the end: the release comes after it, where no one sees it.
    if (r.down) script.holds.back().to = script.end + 1;
    return true;
}
