// Scenarios in the page: a scenario or a dump opened from a file, dropped on
// the page, or a scenario held in a link (safe.html#scenario=TEXT, TEXT as
// encodeURIComponent makes it) is played in virtual time, and its run shown
// in place of the live safe: the strip over its whole length, each
// expectation met or unmet (for a dump, where the replay departs from it) in
// the words `safe --play` prints, and the timeline it prints. "Save as a
// scenario" saves the live run's presses and releases as a scenario, with
// the writer of --save-scenario.
//
// The player is the program's own (program/web_player.cpp), a module of its
// own in a worker started for each play: its device has its own memory, so
// the live safe's state is never touched, and it runs off the page's thread,
// so the live safe keeps its time while a long scenario plays. The live safe
// runs on unseen meanwhile, and "Back to the live safe" shows it again.

(function () {
    'use strict';

    var link_key = '#scenario=';
    // What --play calls a scenario it did not read from a named file.
    var link_name = '(link)';

    var worker = null;      // the play on show
    var saver = null;       // the live run on its way to a scenario
    var worker_url = null;
    var shown_text = null;  // the scenario on show, for its link

    function element(id) { return document.getElementById(id); }

    // The page's words, in its language.
    function word(name, values) { return safe_page.word(name, values); }

    // The player's script is in the page; a worker is started from a blob of
    // it, which asks no host for anything.
    function player_url() {
        if (worker_url === null) {
            var source = element('player').textContent;
            worker_url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
        }
        return worker_url;
    }

    function stop_playing() {
        if (worker === null) return;
        worker.terminate();
        worker = null;
    }

    // Starts a worker on message; on_result gets its answer, on_failure the
    // words for a worker that could not start or stopped.
    function start_worker(message, on_result, on_failure) {
        var started;
        try {
            started = new Worker(player_url());
        } catch (error) {
            on_failure(word('page_player_cannot_start', [error.message]));
            return null;
        }
        started.onmessage = function (e) {
            started.terminate();
            on_result(e.data);
        };
        started.onerror = function (e) {
            e.preventDefault();
            started.terminate();
            on_failure(word('page_player_stopped', [e.message]));
        };
        started.postMessage(message);
        return started;
    }

    function say(verdict, kind) {
        var v = element('verdict');
        v.textContent = verdict;
        v.className = kind || '';
    }

    // ---- What the player found ----------------------------------------------

    // A page shows a list this long at once; a longer one is cut to its
    // unmet expectations, as many.
    var most_listed = 1000;

    function listed(expectations) {
        if (expectations.length <= most_listed) return expectations;
        return expectations.filter(function (e) { return e.unmet !== ''; }).slice(0, most_listed);
    }

    // "NAME:LINE: words", as --play says each fault and unmet expectation.
    function where(name, line) { return line > 0 ? name + ':' + line + ': ' : name + ': '; }

    function list_item(kind, mark, words) {
        var item = document.createElement('li');
        item.className = kind;
        var m = document.createElement('span');
        m.className = 'mark';
        m.textContent = mark;
        var w = document.createElement('span');
        w.className = 'words';
        w.textContent = words;
        item.append(m, w);
        return item;
    }

    function draw_run(result) {
        var span = Math.max(1, result.end);
        ['button', 'lamp', 'lock'].forEach(function (name, wire) {
            element('scenario-' + name).setAttribute('d', safe_page.wire_path(result.wires[wire], wire, 0, span));
        });
        element('scenario-end').textContent = (result.end / 1000).toFixed(3) + ' s';
        // Each expectation a mark across its wire at its time, and a span's
        // end too.
        var marks = element('scenario-marks');
        marks.replaceChildren();
        listed(result.expectations).forEach(function (e) {
            var wire = e.wire === 'lock' ? 2 : 1;
            var d = safe_page.mark_path(wire, e.from, 0, span);
            if (e.until > e.from) d += safe_page.mark_path(wire, e.until, 0, span);
            var path = document.createElementNS('http://www.w3.org/2000/svg', 'path');
            path.setAttribute('d', d);
            path.setAttribute('class', e.unmet === '' ? 'mark-met' : 'mark-unmet');
            marks.append(path);
        });
        element('scenario-strip').setAttribute('data-end', String(result.end));
    }

    function show_result(result) {
        var list = element('expectations');
        shown_text = result.text === undefined ? null : result.text;
        element('copy-link').disabled = shown_text === null;
        if (result.unreadable !== undefined) {
            say(word('page_cannot_read', [result.name, result.unreadable]), 'unmet');
            return;
        }
        if (result.refused !== undefined) {
            say(word('page_no_power_cut'), 'unmet');
            list.append(list_item('unmet', 'refused', where(result.name, result.refused.line) + result.refused.words));
            return;
        }
        if (result.fault !== undefined) {
            say(word('page_does_not_read'), 'unmet');
            list.append(list_item('unmet', 'wrong', where(result.name, result.fault.line) + result.fault.words));
            return;
        }
        draw_run(result);
        if (result.name !== link_name) element('scenario-name').textContent = word('page_scenario_name', [result.name]);
        element('timeline').textContent = result.timeline;
        var run = word('page_played_to', [(result.end / 1000).toFixed(3)]);
        if (result.departure !== undefined) {
            // A dump's presses played again; its link would hold them
            // without the lamp and the lock they are checked against.
            element('scenario-name').textContent = word('page_dump_name', [result.name]);
            shown_text = null;
            element('copy-link').disabled = true;
            if (result.departure === '') {
                say(run + word('page_replay_keeps'), 'met');
                list.append(list_item('met', 'kept', where(result.name, 0) + 'the replay keeps to the dump'));
            } else {
                say(run + word('page_replay_departs'), 'unmet');
                list.append(list_item('unmet', 'departs', where(result.name, 0) + result.departure));
            }
            return;
        }
        listed(result.expectations).forEach(function (e) {
            if (e.unmet === '') list.append(list_item('met', 'met', where(result.name, e.line) + e.text));
            else list.append(list_item('unmet', 'unmet', where(result.name, e.line) + e.unmet));
        });
        var count = result.expectations.length;
        var unmet = result.expectations.filter(function (e) { return e.unmet !== ''; }).length;
        if (count > most_listed) {
            list.append(list_item('', '', unmet > most_listed ? word('page_listed_first', [most_listed, unmet, count - unmet])
                : word('page_listed_all', [count - unmet])));
        }
        if (count === 0) say(run + word('page_no_expectations'), '');
        else if (unmet === 0) say(run + (count === 1 ? word('page_one_met') : word('page_all_met', [count])), 'met');
        else say(run + word('page_unmet', [unmet, count]), 'unmet');
    }

    // ---- Playing ------------------------------------------------------------

    // Shows the scenario view, empty, for name.
    function show_scenario(name) {
        safe_page.show_live(false);
        element('scenario').hidden = false;
        element('scenario-name').textContent = name === link_name ? word('page_from_link') : name;
        element('expectations').replaceChildren();
        element('timeline').textContent = '';
        element('scenario-marks').replaceChildren();
        ['button', 'lamp', 'lock'].forEach(function (wire) { element('scenario-' + wire).setAttribute('d', ''); });
        element('scenario-end').textContent = '';
        element('link').hidden = true;
        element('link-said').hidden = true;
        shown_text = null;
        element('copy-link').disabled = true;
    }

    // Plays { text } or { file } under name.
    function play(name, what) {
        stop_playing();
        show_scenario(name);
        say(word('page_playing'), '');
        what.task = 'play';
        what.name = name;
        worker = start_worker(what, function (result) {
            worker = null;
            show_result(result);
        }, function (words) {
            worker = null;
            say(words, 'unmet');
        });
    }

    function play_file(file) {
        if (file) play(file.name, { file: file });
    }

    function play_link() {
        if (location.hash.indexOf(link_key) !== 0) return;
        var text;
        try {
            text = decodeURIComponent(location.hash.slice(link_key.length));
        } catch (error) {
            show_scenario(link_name);
            say(word('page_link_not_encoded'), 'unmet');
            return;
        }
        play(link_name, { text: text });
    }

    function back_to_live() {
        stop_playing();
        element('scenario').hidden = true;
        safe_page.show_live(true);
        // A reload then shows the live safe, not the scenario again.
        if (location.hash.indexOf(link_key) === 0) history.replaceState(null, '', location.pathname + location.search);
        element('button').focus();
    }

    // The live run so far, as its dump says it, written as a scenario.
    function save_scenario() {
        if (saver !== null) return;
        var said = element('live-said');
        said.hidden = true;
        var failed = function (words) {
            saver = null;
            said.textContent = words;
            said.hidden = false;
        };
        saver = start_worker({ task: 'scenario', name: 'safe.vcd', text: safe_page.dump_text() }, function (result) {
            if (result.scenario === undefined) {
                failed(word('page_cannot_save', [where(result.name, result.fault.line) + result.fault.words]));
                return;
            }
            saver = null;
            safe_page.save_file('safe.scenario', result.scenario);
        }, failed);
    }

    // Browsers cap a link's length; Chromium's cap is 2 MB.
    var most_link_characters = 2 * 1024 * 1024;

    function copy_link() {
        if (shown_text === null) return;
        var url = location.href.split('#')[0] + link_key + encodeURIComponent(shown_text);
        var field = element('link');
        var said = element('link-said');
        said.hidden = url.length <= most_link_characters;
        if (!said.hidden) {
            said.textContent = word('page_link_too_long', [url.length, most_link_characters]);
            field.hidden = true;
            return;
        }
        field.value = url;
        field.hidden = false;
        field.focus();
        field.select();
        if (navigator.clipboard) navigator.clipboard.writeText(url).catch(function () {});
    }

    // ---- The page's controls ------------------------------------------------

    ['open-file', 'open-another'].forEach(function (id) {
        element(id).addEventListener('change', function (e) {
            play_file(e.target.files[0]);
            // The same file chosen again is played again.
            e.target.value = '';
        });
    });
    element('back').addEventListener('click', back_to_live);
    element('copy-link').addEventListener('click', copy_link);
    element('save-scenario').addEventListener('click', save_scenario);

    // A file dropped anywhere on the page.
    var drag_depth = 0;
    function carries_files(e) { return e.dataTransfer && Array.prototype.indexOf.call(e.dataTransfer.types, 'Files') >= 0; }
    document.addEventListener('dragenter', function (e) {
        if (!carries_files(e)) return;
        drag_depth += 1;
        document.body.classList.add('dropping');
    });
    document.addEventListener('dragleave', function () {
        drag_depth = Math.max(0, drag_depth - 1);
        if (drag_depth === 0) document.body.classList.remove('dropping');
    });
    document.addEventListener('dragover', function (e) {
        if (!carries_files(e)) return;
        e.preventDefault();
        e.dataTransfer.dropEffect = 'copy';
    });
    document.addEventListener('drop', function (e) {
        drag_depth = 0;
        document.body.classList.remove('dropping');
        if (!carries_files(e)) return;
        e.preventDefault();
        play_file(e.dataTransfer.files[0]);
    });

    window.addEventListener('hashchange', play_link);
    play_link();
})();
