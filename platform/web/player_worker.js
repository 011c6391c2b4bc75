// The worker that plays one scenario or dump for the page
// (program/web_player.cpp): it takes one message, { task, name, text } or
// { task, name, file }, and answers with one message. To play (task 'play')
// in virtual time:
//
//   { name, text, fault: { line, words } }     the file does not read
//   { name, text, holds: [[from, to]], panel: [[at, lamp_lit, lock_closed]],
//     end, expectations: [{ line, text, wire, from, until, unmet }],
//     departure }                              played
//   { name, unreadable }                       the file could not be read
//
// times in milliseconds from the start screen; panel is the start screen's
// state, then each change, as --play's timeline; unmet is '' for an
// expectation met, else the words --play prints for it; departure, for a
// dump only, is '' when the replay kept to it, else where it first departs,
// in --play's words. To write a dump's presses as a scenario (task
// 'scenario'): { name, scenario } or { name, fault }. The page starts a
// worker for each task and ends it when it is done with it.

var player_result = (function () {
    'use strict';

    var result = null;

    return {
        begin: function (name) { result = { name: name, holds: [], panel: [], end: 0, expectations: [] }; },
        fault: function (line, words) { result = { name: result.name, fault: { line: line, words: words } }; },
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
            var result = player_result.take();
            // The text as the page shows it: each expectation's own line,
            // and the whole for a link.
            result.text = new TextDecoder().decode(bytes);
            var lines = result.text.split('\n');
            (result.expectations || []).forEach(function (e) {
                e.text = (lines[e.line - 1] || '').trim();
            });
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
