// The calls the scenario player makes into its worker's script
// (program/web_player.cpp declares them), each handing over to the result
// the worker builds (player_result, in player_worker.js).
mergeInto(LibraryManager.library, {
    web_player_fault: function (line, words) { player_result.fault(line, UTF8ToString(words)); },
    web_player_refusal: function (line, words) { player_result.refusal(line, UTF8ToString(words)); },
    web_player_hold: function (from, to) { player_result.hold(from, to); },
    web_player_panel: function (at, lamp_lit, lock_closed) {
        player_result.panel(at, lamp_lit !== 0, lock_closed !== 0);
    },
    web_player_end: function (at) { player_result.end(at); },
    web_player_expectation: function (line, on_lock, from, until, unmet) {
        player_result.expectation(line, on_lock !== 0, from, until, UTF8ToString(unmet));
    },
    web_player_departure: function (words) { player_result.departure(UTF8ToString(words)); },
    web_player_scenario: function (text) { player_result.scenario(UTF8ToString(text)); },
});
