/*
 * Parses a scenario's text into a script of button holds, power resets, an end time and
 * expectations, or else the first fault with its line. read_scenario splits the text at newlines
 * and hands each line to read_line. read_line drops a # comment, reads a time and an action word,
 * then either reads an expectation or passes the event to take. take carries a reading across
 * lines, so events come in strictly rising time, presses and releases alternate, and nothing falls
 * inside a tap or after end. Once every line reads well, the end is settled and each expectation
 * is checked against it.
 */
#include "program/scenario_script.h"

#include <algorithm>
#include <array>

#include <limits>

// Each line read consumes at least one byte of the text, so within the cap the line counter in
// read_scenario cannot wrap.
static_assert(std::numeric_limits<scenario_line>::max() > scenario_max_bytes,
              "a text within the cap cannot have more lines than a line number holds");

namespace {

// read_time takes at most this many digits after the point and scales fewer up to milliseconds.
constexpr int max_decimals = 3;
constexpr scenario_ms ms_per_s = 1000;
// What a message quotes of a word: enough to recognise it, never a whole
// megabyte pasted by mistake.
constexpr std::size_t quoted_bytes = 32;

enum class action { press, release, tap, reset, end, expect };

struct action_word {
    std::string_view word;
    action what;
};

constexpr std::array<action_word, 6> action_words = {{
    {"press", action::press},
    {"release", action::release},
    {"tap", action::tap},
    {"reset", action::reset},
    {"end", action::end},
    {"expect", action::expect},
}};

constexpr char action_list[] = "press, release, tap, reset, end or expect";

// Carriage return counts as blank, so a line ending in CR LF reads as its words alone.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The next word of line from pos on, or an empty view at its end.
std::string_view next_word(std::string_view line, std::size_t& pos) {
    while (pos < line.size() && is_blank(line[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < line.size() && !is_blank(line[pos])) ++pos;
    return line.substr(start, pos - start);
}

// A word of the file in quotes, as it may go to a terminal: every byte
// outside printable ASCII as \xHH, so that an escape sequence, a NUL or a
// byte-order mark shows as what it is instead of acting or hiding, and a
// long word cut short.
std::string quoted(std::string_view word) {
    constexpr char hex[] = "0123456789abcdef";
    std::string out = "'";
    for (const char c : word.substr(0, quoted_bytes)) {
        const auto byte = static_cast<unsigned char>(c);
        // A backslash is doubled, so one typed in the file followed by x cannot pass for an
        // escaped byte.
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7f) {
            out += c;
        } else {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xf];
        }
    }
    // Only the first quoted_bytes bytes are shown; "..." marks that the word went on.
    if (word.size() > quoted_bytes) out += "...";
    return out + "'";
}

// "12", "12.5" or "12.500": seconds, up to three decimals, never negative.
bool read_time(std::string_view word, scenario_ms& at) {
    scenario_ms seconds = 0;
    std::size_t i = 0;
    for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
        seconds = seconds * 10 + (word[i] - '0');
        // Refusing at the first digit that takes the whole seconds past the latest time keeps a
        // long run of digits from growing without bound.
        if (seconds * ms_per_s > scenario_latest_ms) return false;
    }
    // At least one digit must come before any point, so ".5" and "" are refused.
    if (i == 0) return false;
    scenario_ms fraction = 0;
    int decimals = 0;
    if (i < word.size() && word[i] == '.') {
        for (++i; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
            if (++decimals > max_decimals) return false;
            fraction = fraction * 10 + (word[i] - '0');
        }
        // A point needs digits after it, so "12." is refused.
        if (decimals == 0) return false;
    }
    if (i != word.size()) return false;
    // Fewer than three decimals are scaled up to milliseconds. For "12.5", fraction 5 with one
    // decimal becomes 500, so at = 12 * 1000 + 500 = 12500.
    for (; decimals < max_decimals; ++decimals) fraction *= 10;
    at = seconds * ms_per_s + fraction;
    // The fraction can still carry a time that passed the whole-seconds check past the latest.
    return at <= scenario_latest_ms;
}

std::string not_a_time(std::string_view word) {
    return quoted(word) + " is not a time in seconds with up to three decimals, at most " +
           scenario_seconds_text(scenario_latest_ms);
}

bool read_count(std::string_view word, std::int64_t& count) {
    if (word.empty()) return false;
    count = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') return false;
        count = count * 10 + (c - '0');
        // Only digits are taken, with no sign, and reading stops as soon as the count passes
        // scenario_max_blinks.
        if (count > scenario_max_blinks) return false;
    }
    return true;
}

// What the lines read so far have left: the button's state, and the line
// that put it there.
struct reading {
    bool down = false;
    scenario_line down_since_line = 0;
    // last_at starts below 0 so an event at time 0 is after it; tap_until likewise blocks nothing
    // until a tap sets it.
    scenario_ms last_at = -1;
    scenario_line last_line = 0;
    bool ended = false;
    scenario_line end_line = 0;
    // A tap holds the button until this time.
    scenario_ms tap_until = -1;
    scenario_line tap_line = 0;
    // The last moment an expectation looks at.
    scenario_ms latest_expected = -1;
};

bool fail(scenario_fault& fault, scenario_line line, std::string what) {
    fault = {line, std::move(what)};
    return false;
}

std::string line_text(scenario_line line) { return "line " + std::to_string(line); }

// Checks one event against what came before and adds it to the script.
bool take(reading& r, scenario_script& script, scenario_line line, scenario_ms at, action what,
          scenario_fault& fault) {
    // After end, every event is refused, whatever its time.
    if (r.ended) return fail(fault, line, "an event after the end on " + line_text(r.end_line));
    // Times strictly rise, so a second event at the same moment is refused like one before the
    // last.
    if (at <= r.last_at)
        return fail(fault, line, scenario_seconds_text(at) + " is not after " +
                                     scenario_seconds_text(r.last_at) + " on " + line_text(r.last_line));
    // An event exactly at tap_until is allowed, since the tap's hold ends there.
    if (at < r.tap_until)
        return fail(fault, line, "the tap on " + line_text(r.tap_line) + " holds the button down until " +
                                     scenario_seconds_text(r.tap_until));
    const std::string since = " (pressed on " + line_text(r.down_since_line) + ")";
    switch (what) {
        case action::press:
            if (r.down) return fail(fault, line, "a press while the button is down" + since);
            r.down = true;
            r.down_since_line = line;
            // An open hold keeps -1 until its release, or until read_scenario sets end + 1 when
            // the button is still down at the end.
            script.holds.push_back({at, -1});
            break;
        case action::release:
            if (!r.down) return fail(fault, line, "a release while the button is up");
            r.down = false;
            // The last hold is this press's, because a press or tap while down is refused, so
            // nothing was pushed after it.
            script.holds.back().to = at;
            break;
        case action::tap:
            if (r.down) return fail(fault, line, "a tap while the button is down" + since);
            // A tap is a whole hold of scenario_tap_ms, and no other event may come while it
            // lasts.
            script.holds.push_back({at, at + scenario_tap_ms});
            r.tap_until = at + scenario_tap_ms;
            r.tap_line = line;
            break;
        case action::reset:
            script.resets.push_back({at, line});
            break;
        case action::end:
            r.ended = true;
            r.end_line = line;
            // An end line sets the end that read_scenario would otherwise derive.
            script.end = at;
            break;
        case action::expect:
            break;
    }
    r.last_at = at;
    r.last_line = line;
    return true;
}

// "lamp lit", "lock open until 9.5", "lamp blinks 3 until 9.5": the words
// after "expect".
bool read_expectation(std::string_view text, std::size_t& pos, scenario_expectation& e,
                      scenario_fault& fault) {
    using kind = scenario_expectation::kind;
    const std::string_view wire = next_word(text, pos);
    if (wire == "lamp") {
        e.wire = scenario_wire::lamp;
    } else if (wire == "lock") {
        e.wire = scenario_wire::lock;
    } else {
        return fail(fault, e.line, (wire.empty() ? "no wire" : quoted(wire) + " is not a wire") +
                                       " after expect: lamp or lock");
    }
    const std::string_view value = next_word(text, pos);
    const bool lamp = e.wire == scenario_wire::lamp;
    e.what = kind::state;
    // blinks belongs to the lamp only: "lock blinks" falls to the last branch and is told open or
    // closed.
    if (lamp && value == "blinks") {
        e.what = kind::blinks;
        const std::string_view count = next_word(text, pos);
        if (!read_count(count, e.blinks))
            return fail(fault, e.line, (count.empty() ? "no count" : quoted(count) + " is not a count") +
                                           " after blinks: 0 to " + std::to_string(scenario_max_blinks));
    } else if (value == (lamp ? "lit" : "closed") || value == (lamp ? "dark" : "open")) {
        // true means lit for the lamp and closed for the lock, as panel_history holds them.
        e.value = value == (lamp ? "lit" : "closed");
    } else {
        const char* shown = lamp ? "lit, dark or blinks" : "open or closed";
        if (value.empty()) return fail(fault, e.line, "expect " + std::string(wire) + " needs " + shown);
        return fail(fault, e.line, quoted(value) + " is not what the " + std::string(wire) + " shows: " + shown);
    }
    const std::string_view until = next_word(text, pos);
    // A count needs a span, so blinks must have an until, while a plain state may stand alone.
    if (until.empty() && e.what == kind::blinks)
        return fail(fault, e.line, "blinks needs a span: until and a time");
    if (until.empty()) return true;
    if (until != "until") return fail(fault, e.line, quoted(until) + " after the expectation");
    const std::string_view to = next_word(text, pos);
    if (to.empty()) return fail(fault, e.line, "no time after until");
    if (!read_time(to, e.until)) return fail(fault, e.line, not_a_time(to));
    // An until equal to from is refused, so a span is never empty.
    if (e.until <= e.from)
        return fail(fault, e.line, "until " + scenario_seconds_text(e.until) + " is not after " +
                                       scenario_seconds_text(e.from));
    // A state with a span becomes held: "4 expect lock open until 9.5" asks the lock open from
    // 4.000 up to 9.500.
    if (e.what == kind::state) e.what = kind::held;
    return true;
}

bool read_line(std::string_view text, reading& r, scenario_script& script, scenario_line line,
               scenario_fault& fault) {
    // Everything from the first # on is dropped, even inside a word.
    const std::size_t comment = text.find('#');
    if (comment != std::string_view::npos) text = text.substr(0, comment);
    std::size_t pos = 0;
    const std::string_view time_word = next_word(text, pos);
    // A blank or comment-only line adds nothing.
    if (time_word.empty()) return true;
    const std::string_view event_word = next_word(text, pos);
    scenario_ms at = 0;
    // The time is checked before the event word, so a bad time is the fault reported even when
    // nothing follows it.
    if (!read_time(time_word, at)) return fail(fault, line, not_a_time(time_word));
    if (event_word.empty()) return fail(fault, line, std::string("nothing after the time: ") + action_list);
    const action_word* found = nullptr;
    for (const action_word& a : action_words)
        if (a.word == event_word) found = &a;
    if (found == nullptr) return fail(fault, line, quoted(event_word) + " is not " + action_list);
    if (found->what == action::expect) {
        // from and until start equal, and only an until word moves until.
        scenario_expectation e{.line = line, .from = at, .until = at};
        if (!read_expectation(text, pos, e, fault)) return false;
        const std::string_view extra = next_word(text, pos);
        if (!extra.empty()) return fail(fault, line, quoted(extra) + " after the expectation");
        // Expect lines skip take: they need not rise in time with the events, and their spans only
        // push the derived end.
        r.latest_expected = std::max(r.latest_expected, e.until);
        script.expectations.push_back(e);
        return true;
    }
    const std::string_view extra = next_word(text, pos);
    if (!extra.empty()) return fail(fault, line, quoted(extra) + " after the event");
    return take(r, script, line, at, found->what, fault);
}

}  // namespace

std::string scenario_seconds_text(scenario_ms at) {
    // at % 1000 is padded to three digits, so 12500 gives "12.500" and 5 gives "0.005".
    std::string fraction = std::to_string(at % ms_per_s);
    return std::to_string(at / ms_per_s) + "." + std::string(3 - fraction.size(), '0') + fraction;
}

bool read_scenario(std::string_view text, scenario_script& script, scenario_fault& fault) {
    // The script is cleared first, so nothing from an earlier read is mixed in, and on a fault it
    // holds only what was read before it.
    script = {};
    if (text.size() > scenario_max_bytes)
        return fail(fault, 0, "larger than " + std::to_string(scenario_max_bytes / (1024 * 1024)) +
                                  " MiB, the most a scenario may hold");
    reading r;
    scenario_line line = 0;
    // A final line without a newline is still read, and a trailing newline adds no empty line.
    // Lines count from 1, leaving 0 for a fault of the whole text.
    while (!text.empty()) {
        ++line;
        const std::size_t newline = text.find('\n');
        const std::string_view this_line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        if (!read_line(this_line, r, script, line, fault)) return false;
    }
    // With no end line, the end is scenario_run_on_ms past the last event (or past 0 when there
    // was none), or the latest expected moment if that is later. So only an explicit end can leave
    // an expectation beyond it, which is why the message names that end's line.
    if (!r.ended) script.end = std::max((r.last_at < 0 ? 0 : r.last_at) + scenario_run_on_ms, r.latest_expected);
    for (const scenario_expectation& e : script.expectations)
        if (e.until > script.end)
            return fail(fault, e.line, scenario_seconds_text(e.until) + " is after the end at " +
                                           scenario_seconds_text(script.end) + " on " + line_text(r.end_line));
    // Held on past the end: the release comes after it, where no one sees it.
    if (r.down) script.holds.back().to = script.end + 1;
    return true;
}
