/*
 * Reads a dump as whitespace-separated words in one pass. $var declarations map identifier codes
 * to wire names, $dumpvars gives the values at time 0, and each later value change or $comment is
 * stamped with the latest #time. The first rule broken stops the read, with its reason in why.
 * changes_of then picks one wire's changes from the result.
 */
#include "tests/vcd_reader.h"

#include <sstream>

void PrintTo(const vcd_change& c, std::ostream* os) {
    *os << c.at_ms << " ms: " << c.wire << " " << (c.unknown ? "x" : c.value ? "1" : "0");
}

bool read_vcd(const std::string& text, vcd_dump& dump, std::string& why) {
    // Resets the dump so that a reused one keeps nothing from an earlier read, including
    // last_time_ms, which goes back to -1.
    dump = {};
    std::istringstream in(text);
    std::map<std::string, std::string> names;  // by identifier code
    std::string word;
    bool in_dumpvars = false;
    bool definitions_over = false;
    while (in >> word) {
        if (word == "$timescale") {
            std::string unit;
            while (in >> unit && unit != "$end") dump.timescale += (dump.timescale.empty() ? "" : " ") + unit;
        } else if (word == "$var") {
            std::string type, width, code, name, end;
            in >> type >> width >> code >> name >> end;
            if (type != "wire" || width != "1" || end != "$end") {
                why = "not a one-bit wire: " + name;
                return false;
            }
            names[code] = name;
        } else if (word == "$enddefinitions") {
            in >> word;
            // The word just read is the $end that closes $enddefinitions; only after it are times
            // and comments accepted.
            definitions_over = true;
        } else if (word == "$dumpvars") {
            in_dumpvars = true;
        } else if (word == "$end") {
            in_dumpvars = false;
        } else if (word == "$comment") {
            std::string text;
            while (in >> word && word != "$end") text += (text.empty() ? "" : " ") + word;
            // Comments in the header are read and dropped; only those after the definitions are
            // kept, at the time last seen (-1 if no #time came yet).
            if (definitions_over) dump.comments.push_back({dump.last_time_ms, text});
        } else if (word[0] == '$') {
            // Any other $ section, such as $date or $scope, is skipped up to its $end.
            while (in >> word && word != "$end") {
            }
        } else if (word[0] == '#') {
            const std::int64_t at = std::stoll(word.substr(1));
            if (!definitions_over || at < dump.last_time_ms) {
                why = "time " + word + " out of place";
                return false;
            }
            dump.last_time_ms = at;
        } else if ((word[0] == '0' || word[0] == '1' || word[0] == 'x') && word.size() > 1) {
            const auto name = names.find(word.substr(1));
            // last_time_ms stays -1 until the first #time, so a change before any timestamp is
            // refused.
            if (name == names.end() || dump.last_time_ms < 0) {
                why = "change of an unknown wire or before any time: " + word;
                return false;
            }
            if (in_dumpvars && word[0] != 'x') {
                dump.initial[name->second] = word[0] == '1';
            } else if (in_dumpvars) {
                why = "no value at time 0 for " + name->second;
                return false;
            } else {
                dump.changes.push_back({dump.last_time_ms, name->second, word[0] == '1', word[0] == 'x'});
            }
        } else {
            why = "unexpected " + word;
            return false;
        }
    }
    // Counts the initial values against the declared wires; for example, three $var lines with
    // only two $dumpvars values fail here.
    if (dump.initial.size() != names.size()) {
        why = "not every wire has a value at time 0";
        return false;
    }
    return true;
}

std::vector<vcd_change> changes_of(const vcd_dump& dump, const std::string& wire) {
    std::vector<vcd_change> out;
    for (const vcd_change& c : dump.changes)
        if (c.wire == wire) out.push_back(c);
    return out;
}
