// The worker that plays one scenario or dump for the page
// (program/web_player.cpp): it takes one message, { task, name, text } or
// { task, name, file }, and answers with one message. To play (task 'play')
// in virtual time:
//
//   { name, text, fault: { line, words } }     the file does not read
//   { name, text, refused: { line, words } }   it reads, but cuts the power,
//                                              which a page cannot: not played
//   { name, text, wires: [button, lamp, lock], timeline, end,
//     expectations: [{ line, text, wire, from, until, unmet }],
//     departure }                              played
//   { name, unreadable }                       the file could not be read
//
// times in milliseconds from the start screen; each wire [time, value]
// oldest first, as the page's strip draws it; timeline as --play prints it;
// unmet is '' for an expectation met, else the words --play prints for it;
// departure, for a dump only, is '' when the replay kept to it, else where it
// first departs, in --play's words. To write a dump's presses as a scenario (task
// 'scenario'): { name, scenario } or { name, fault }. The page starts a
// worker for each task and ends it when it is done with it.

var player_result = (function () {
    'use strict';

    var result = null;

    return {
        begin: function (name) { result = { name: name, holds: [], panel: [], end: 0, expectations: [] }; },
        fault: function (line, words) { result = { name: result.name, fault: { line: line, words: words } }; },
        refusal: function (line, words) { result = { name: result.name, refused: { line: line, words: words } }; },
        hold: function (from, to) { result.holds.push([from, to]); },
        panel: function (at, lamp_lit, lock_closed) { result.panel.push([at, lamp_lit, lock_closed]); },
        end: function (at) { result.end = at; },
        expectation: function (line, on_lock, from, until, unmet) {
            result.expectations.push({ line: line, wire: on_lock ? 'lock' : 'lamp', from: from, until: until, unmet: unmet });
        },
        departure: function (words) { result.departure = words; },
        scenario: function (text) { result = { name: result.name, scenario: text }; },
        take: function () { var r = result; result = null; return r; },
    };
})();

// What the page is handed is shaped here, off its thread, and kept to what it
// can show: a million taps would take the page's thread seconds to copy,
// draw and lay out, and the live safe runs on that thread.
var player_shape = (function () {
    'use strict';

    // Changes closer together than a strip's pixel are drawn as one bar:
    // its first and last change, so that the wire ends where it stood.
    var strip_steps = 1100;
    // The timeline's lines the page shows, some thirty code entries;
    // --play prints them all.
    var most_timeline_lines = 2000;
    // Chromium takes links up to 2 MB; percent-encoding makes each
    // character of a scenario at least one of the link's.
    var most_link_characters = 2 * 1024 * 1024;

    function thinned(changes, end) {
        if (changes.length <= 2 * strip_steps) return changes;
        var step = Math.max(1, end / strip_steps);
        var kept = [];
        for (var i = 0; i < changes.length; i++) {
            var bucket = Math.floor(changes[i][0] / step);
            var next = changes[i + 1];
            var first = i === 0 || Math.floor(changes[i - 1][0] / step) !== bucket;
            var last = !next || Math.floor(next[0] / step) !== bucket;
            if (first || last) kept.push(changes[i]);
        }
        return kept;
    }

    function wires(result) {
        var button = [[0, false]];
        result.holds.forEach(function (h) {
            if (h[0] === 0) button[0] = [0, true]; else button.push([h[0], true]);
            button.push([h[1], false]);
        });
        var lamp = [], lock = [];
        result.panel.forEach(function (p) {
            if (lamp.length === 0 || lamp[lamp.length - 1][1] !== p[1]) lamp.push([p[0], p[1]]);
            if (lock.length === 0 || lock[lock.length - 1][1] !== p[2]) lock.push([p[0], p[2]]);
        });
        return [button, lamp, lock].map(function (changes) { return thinned(changes, result.end); });
    }

    // "  1.200  dark  open", as --play prints each change of the panel.
    function timeline_line(p) {
        var seconds = String(Math.floor(p[0] / 1000));
        var fraction = String(p[0] % 1000);
        return ' '.repeat(Math.max(0, 3 - seconds.length)) + seconds + '.' + '000'.slice(fraction.length) +
            fraction + '  ' + (p[1] ? 'lit ' : 'dark') + '  ' + (p[2] ? 'closed' : 'open');
    }

    function timeline(panel) {
        var lines = panel.slice(0, most_timeline_lines).map(timeline_line);
        if (panel.length > most_timeline_lines)
            lines.push('... and ' + (panel.length - most_timeline_lines) + ' more lines, which safe --play prints');
        return lines.join('\n');
    }

    var shape = function (result) {
        if (result.panel === undefined) return result;
        result.wires = wires(result);
        result.timeline = timeline(result.panel);
        delete result.panel;
        delete result.holds;
        return result;
    };
    shape.most_link_characters = most_link_characters;
    return shape;
})();

(function () {
    'use strict';

    var ready = false;
    var asked = null;

    // No more than the reader takes: it refuses a larger text from its
    // first byte past the most.
    function bytes_of(message, most) {
        if (message.text !== undefined) return Promise.resolve(new TextEncoder().encode(message.text).subarray(0, most));
        return message.file.slice(0, most).arrayBuffer().then(function (buffer) { return new Uint8Array(buffer); });
    }

    function play(message) {
        bytes_of(message, Module['_web_play_most_bytes']()).then(function (bytes) {
            var at = Module['_web_play_text'](bytes.length);
            HEAPU8.set(bytes, at);
            player_result.begin(message.name);
            if (message.task === 'scenario') {
                Module['_web_scenario_of_dump']();
                postMessage(player_result.take());
                return;
            }
            Module['_web_play']();
            var result = player_shape(player_result.take());
            // The text as the page shows it: each expectation's own line,
            // and the whole for a link, when a link can hold it; a larger
            // one would only take the page's thread time to copy.
            var text = new TextDecoder().decode(bytes);
            var lines = text.split('\n');
            (result.expectations || []).forEach(function (e) {
                e.text = (lines[e.line - 1] || '').trim();
            });
            if (text.length <= player_shape.most_link_characters) result.text = text;
            postMessage(result);
        }, function (error) {
            postMessage({ name: message.name, unreadable: String((error && error.message) || error) });
        });
    }

    self.onmessage = function (e) {
        if (ready) play(e.data); else asked = e.data;
    };
    Module['onRuntimeInitialized'] = function () {
        ready = true;
        if (asked !== null) play(asked);
    };
})();
