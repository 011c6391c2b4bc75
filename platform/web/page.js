// The page around the safe: the screen the program writes to, the lamp, the
// lock and the button drawn from the panel, the button's events, the
// waveform strip and its download. The program calls in through
// safe_page (platform/web/page.cpp); everything here runs on the page's one
// thread, between the moments the program is suspended.
//
// Nothing here sets a timer or asks for a frame of its own: the only timers
// are for the program's own deadline, and the strip is drawn when the
// program has just run and changed something.

var safe_page = (function () {
    'use strict';

    // ---- The button's events ------------------------------------------------

    // As the program's page_event numbers them.
    var press = 1, release = 2, focus_lost = 3;

    var events = [];
    var taken_at = 0;
    var wake = null;          // the program's wait, when it waits for the button
    var holders = new Set();  // what holds the button down: the key, pointers
    var started = false;      // the program has shown its start screen and waits

    function queue(kind) {
        events.push({ kind: kind, at: performance.now() });
        stir();
        if (wake !== null) {
            var w = wake;
            wake = null;
            w();
        }
    }

    function hold(holder) {
        if (holders.has(holder)) return;
        holders.add(holder);
        notice.hidden = true;
        if (holders.size === 1) queue(press);
        draw_button();
    }

    function let_go(holder) {
        if (!holders.delete(holder)) return;
        if (holders.size === 0) queue(release);
        draw_button();
    }

    // Whatever held the button cannot be trusted to say when it comes up.
    function lose_focus() {
        if (holders.size === 0) return;
        holders.clear();
        queue(focus_lost);
        draw_button();
    }

    function is_space(e) { return e.code === 'Space' || e.key === ' '; }

    // While a scenario is shown in its place, the live safe runs on unseen,
    // and a key pressed then is not for it.
    var live_shown = true;

    function show_live(shown) {
        live_shown = shown;
        document.getElementById('live').hidden = !shown;
        if (!shown) lose_focus();
    }

    // ---- The program's sleep --------------------------------------------------

    // A browser's timer fires late: in headless chromium a plain setTimeout
    // is half a millisecond late at the median and near five at the 99th
    // percentile, and the lamp would keep its schedule no better. So the
    // timer is set early_ms early, and the rest of the wait yields to the
    // browser on MessageChannel messages, each a task of its own (events are
    // handled between them), until performance.now() reaches the deadline.
    // That costs the main thread up to early_ms of such tasks per wake: in
    // the benchmark on a quiet machine, 2 ms early kept the lamp's p99 error
    // at 1.8 ms, but cost 0.19 % of the main thread if every once-a-second
    // look of an idle safe paid it; 1 ms cost 0.07 % but let the p99 error
    // reach 2.2 to 6.9 ms.
    //
    // So only a busy safe pays it: a wait that begins within busy_ms of the
    // button's last event or the lamp's last change. On a schedule the lamp
    // never stays as it is for longer than a digit's window (5 s), so every
    // wait of an entry, a prompt or a signal ends on time. An idle safe's
    // look at the button, once a second, is the only one the program makes
    // with the lamp dark (every other look is in a digit's window or while
    // the button is held, with the lamp lit): when it finds the button up,
    // the safe is idle, and its waits wake on a plain timer from then on.
    // That timer may be a few milliseconds late, and changes nothing on the
    // panel unless the button was pressed, and a press during such a wait
    // sharpens it at once. What a late look can move is the relock, after 30
    // quiet passes: a few milliseconds.
    //
    // A second timer, at the deadline itself, ends the wait where the
    // messages never see the deadline come: on a clock that stands still (a
    // test's paused clock) they stop after still_messages, and the timer,
    // which that clock fires at its exact moment, wakes the program.
    var early_ms = 2;
    var busy_ms = 6000;
    var busy_until = -Infinity;  // waits begun before it end on time
    var sharpen = null;          // re-arms a wait on a plain timer to end on time
    var lamp_lit = false;        // as the panel last drew it

    // The button's event, or the lamp's change.
    function stir() {
        busy_until = performance.now() + busy_ms;
        if (sharpen !== null) sharpen();
    }

    function found_button_up() {
        if (!lamp_lit) busy_until = -Infinity;
    }
    var still_messages = 1000;
    var timer = null, deadline_timer = null;
    var closing_in = null;  // the yielding loop of the wait under way
    // One message at a time: one left over from a wait that ended carries on
    // the next wait's loop rather than starting a second.
    var in_flight = false;
    var channel = new MessageChannel();
    channel.port1.onmessage = function () {
        in_flight = false;
        if (closing_in !== null) closing_in();
    };

    function yield_once() {
        if (in_flight) return;
        in_flight = true;
        channel.port2.postMessage(null);
    }

    function stop_timers() {
        if (timer !== null) clearTimeout(timer);
        if (deadline_timer !== null) clearTimeout(deadline_timer);
        timer = deadline_timer = null;
        closing_in = null;
        sharpen = null;
    }

    // The program is suspended until deadline (performance.now()), or with
    // on_button until a button event, whichever comes first.
    function sleep(deadline, on_button, wake_up) {
        var woken = false;
        function end() {
            if (woken) return;
            woken = true;
            wake = null;
            stop_timers();
            wake_up();
        }
        function close_in() {
            timer = null;
            // Whole milliseconds, rounded up, so that it does not fire before
            // the moment it is for.
            deadline_timer = setTimeout(end, Math.max(0, Math.ceil(deadline - performance.now())));
            var last = performance.now(), still = 0;
            closing_in = function () {
                var now = performance.now();
                if (now >= deadline) return end();
                still = now === last ? still + 1 : 0;
                last = now;
                if (still < still_messages) yield_once();
                else closing_in = null;
            };
            closing_in();
        }
        function arm() {
            stop_timers();
            if (performance.now() >= busy_until) {
                sharpen = arm;
                deadline_timer = setTimeout(end, Math.max(0, Math.ceil(deadline - performance.now())));
                return;
            }
            var early = deadline - early_ms - performance.now();
            if (early > 0) timer = setTimeout(close_in, Math.floor(early));
            else close_in();
        }
        wake = on_button ? end : null;
        started = true;
        if (strip_changed) draw_strip();
        // Last: a deadline already reached wakes the program at once.
        if (deadline >= 0) arm();
    }

    // ---- The screen -----------------------------------------------------------

    // A terminal's rows of cells: a character and its columns; a wide
    // character's second cell is `covered`. A line feed goes to the start of
    // the next row (the terminal driver adds the carriage return), a carriage
    // return to the start of the same row.
    var covered = null;
    var rows = [[]];
    var row = 0, column = 0;
    var dirty = new Set([0]);

    function blank_over(cells, at) {
        if (cells[at] === covered && at > 0) cells[at - 1] = { text: ' ', columns: 1 };
        if (cells[at] && cells[at].columns === 2) cells[at + 1] = { text: ' ', columns: 1 };
    }

    function put(text, columns) {
        if (text === '\n') {
            row += 1;
            column = 0;
            if (rows.length <= row) rows.push([]);
            dirty.add(row);
            return;
        }
        if (text === '\r') {
            column = 0;
            return;
        }
        var cells = rows[row];
        while (cells.length < column) cells.push({ text: ' ', columns: 1 });
        blank_over(cells, column);
        if (columns === 2) blank_over(cells, column + 1);
        cells[column] = { text: text, columns: columns };
        if (columns === 2) cells[column + 1] = covered;
        column += columns;
        dirty.add(row);
    }

    var screen, status_row;

    // A row as the nodes that show it: runs of narrow characters as text,
    // each wide one as a span of its own, so that it takes two columns.
    function row_parts(index) {
        var parts = [];
        var run = '';
        rows[index].forEach(function (cell) {
            if (cell === covered || cell === undefined) return;
            if (cell.columns === 2) {
                if (run) parts.push({ wide: false, text: run });
                run = '';
                parts.push({ wide: true, text: cell.text });
            } else {
                run += cell.text;
            }
        });
        if (run) parts.push({ wide: false, text: run });
        return parts;
    }

    // The status line is rewritten at every change of the lamp or the lock,
    // on the way from one of the program's waits to the next, so what it
    // costs moves the lamp's schedule: built anew, a line cost 0.4 ms on
    // average in the benchmark, and up to 9 ms. Where the row keeps its
    // shape, only the text that changed is touched.
    function render_row(index) {
        var element = screen.children[index];
        if (!element) {
            element = document.createElement('div');
            element.className = 'row';
            screen.appendChild(element);
        }
        var parts = row_parts(index);
        var nodes = element.childNodes;
        var same_shape = nodes.length === parts.length && parts.every(function (part, i) {
            return part.wide ? nodes[i].nodeName === 'SPAN' : nodes[i].nodeType === Node.TEXT_NODE;
        });
        if (same_shape) {
            parts.forEach(function (part, i) {
                var text = part.wide ? nodes[i].firstChild : nodes[i];
                if (text.data !== part.text) text.data = part.text;
            });
            return element;
        }
        element.replaceChildren.apply(element, parts.map(function (part) {
            if (!part.wide) return document.createTextNode(part.text);
            var wide = document.createElement('span');
            wide.className = 'wide';
            wide.textContent = part.text;
            return wide;
        }));
        return element;
    }

    // An empty screen, for a start screen written again.
    function clear_screen() {
        rows = [[]];
        row = column = 0;
        dirty = new Set([0]);
        screen.replaceChildren();
        if (status_row) status_row.removeAttribute('id');
        status_row = null;
    }

    function show_output() {
        dirty.forEach(render_row);
        dirty.clear();
        var now_status = screen.children[row];
        if (now_status === status_row) return;
        if (status_row) status_row.removeAttribute('id');
        status_row = now_status;
        status_row.id = 'status';
    }

    // ---- The language -----------------------------------------------------------

    // The language chosen on the page's switch, kept for the page; else the
    // browser's languages, most wanted first: the first the safe has, and
    // English where it has none, as the program chooses from a locale. A
    // browser that names none gets the safe's own Japanese.
    var language_key = 'safe-language';
    var language;

    function built_in(tag) {
        var primary = String(tag).toLowerCase().split(/[-_.@]/)[0];
        for (var i = 0; i < safe_languages.length; i++)
            if (safe_languages[i].language === primary) return safe_languages[i];
        return null;
    }

    function remembered() {
        try { return window.localStorage.getItem(language_key); } catch (e) { return null; }
    }

    function choose_language() {
        var kept = remembered();
        if (kept && built_in(kept)) return built_in(kept);
        var wanted = navigator.languages && navigator.languages.length > 0 ? navigator.languages
            : navigator.language ? [navigator.language] : [];
        if (wanted.length === 0) return built_in('ja') || safe_languages[0];
        for (var i = 0; i < wanted.length; i++)
            if (built_in(wanted[i])) return built_in(wanted[i]);
        return built_in('en') || safe_languages[0];
    }

    // A word of the page's in its language, each {n} in it given by values[n].
    function word(name, values) {
        var text = language[name];
        (values || []).forEach(function (value, i) { text = text.split('{' + i + '}').join(String(value)); });
        return text;
    }

    // A text whose `quoted` pieces are code, as an element's content.
    function show_words(element, text) {
        element.replaceChildren.apply(element, text.split('`').map(function (piece, i) {
            if (i % 2 === 0) return document.createTextNode(piece);
            var code = document.createElement('code');
            code.textContent = piece;
            return code;
        }));
    }

    // Every word of the page in the language chosen: the elements that name
    // their text (data-text), their label for a screen reader (data-label) or
    // their tooltip (data-title), the captions, and what the lamp and the
    // lock say to a screen reader now.
    function show_language() {
        document.documentElement.lang = language.language;
        ['screen', 'announcer'].forEach(function (id) { document.getElementById(id).lang = language.language; });
        [['lamp-caption', language.page_lamp], ['lock-caption', language.page_lock]].forEach(function (each) {
            var caption = document.getElementById(each[0]);
            caption.textContent = each[1];
            caption.lang = language.language;
        });
        document.querySelectorAll('[data-text]').forEach(function (element) {
            show_words(element, word(element.dataset.text));
        });
        document.querySelectorAll('[data-label]').forEach(function (element) {
            element.setAttribute('aria-label', word(element.dataset.label));
        });
        document.querySelectorAll('[data-title]').forEach(function (element) {
            element.title = word(element.dataset.title);
        });
        if (lamp) describe_panel();
    }

    // The switch changes the page's words and the panel's in place: the
    // safe goes on as it was, its lock, its code, its lamp, the entry under
    // way and the dump not yet downloaded. The program shows its start
    // screen again in the new language, on a screen emptied for it.
    function offer_languages() {
        var choice = document.getElementById('language');
        safe_languages.forEach(function (each) {
            var option = document.createElement('option');
            option.value = each.language;
            option.textContent = each.name;
            option.lang = each.language;
            choice.appendChild(option);
        });
        choice.value = language.language;
        choice.addEventListener('change', function () {
            var chosen = built_in(choice.value);
            if (!chosen || chosen === language) return;
            try { window.localStorage.setItem(language_key, chosen.language); } catch (e) { /* kept for this load only */ }
            language = chosen;
            show_language();
            if (!started) return;
            clear_screen();
            Module['_web_change_language']();
        });
    }

    // ---- The panel --------------------------------------------------------------

    var lamp, lock, button, announcer, notice;
    var drawn_lock = null;

    function describe_panel() {
        lamp.setAttribute('aria-label', word(lamp_lit ? 'page_lamp_lit' : 'page_lamp_dark'));
        lock.setAttribute('aria-label', word(lock.classList.contains('closed') ? 'page_lock_closed' : 'page_lock_open'));
    }

    function panel(lit, lock_closed) {
        lamp_lit = lit;
        lamp.classList.toggle('lit', lit);
        lamp.setAttribute('aria-label', word(lit ? 'page_lamp_lit' : 'page_lamp_dark'));
        if (lock_closed !== drawn_lock) {
            lock.classList.toggle('closed', lock_closed);
            lock.setAttribute('aria-label', word(lock_closed ? 'page_lock_closed' : 'page_lock_open'));
            // The start screen's first line shows the lock closed for a moment
            // only; what is announced is what changes after that.
            if (started) announcer.textContent = lock_closed ? language.page_locked : language.page_unlocked;
            drawn_lock = lock_closed;
        }
    }

    function draw_button() {
        var down = holders.size > 0;
        button.classList.toggle('down', down);
        button.setAttribute('aria-pressed', down ? 'true' : 'false');
    }

    // ---- The waveform -----------------------------------------------------------

    // Each wire's changes as [time, value], oldest first, as the program's
    // waveform writer got them.
    var strip_ms = 30000;
    var wires = [[], [], []];  // the button, the lamp and the lock
    var lamp_wire = 1;
    // Drawn again only when a wire has changed: a page that shows nothing new
    // costs nothing to show.
    var strip_changed = false;
    var strip_paths = [];
    // The strip's drawing, in the SVG's own units: a gutter for the wires'
    // names, then the 30 seconds, now at the right.
    var strip_left = 50, strip_width = 550, row_height = 30, high = 6, low = 24;

    // Within one millisecond, as in the dump, only where the wire ends up
    // counts: a change and its undoing there leave no trace.
    function wave(wire, at, value) {
        var changes = wires[wire];
        var last = changes[changes.length - 1];
        if (last && last[0] === at && changes.length > 1) {
            changes.pop();
            strip_changed = true;
            last = changes[changes.length - 1];
        }
        if (last && last[1] === value) return;
        if (last && last[0] === at) changes.pop();
        if (last && wire === lamp_wire) stir();
        changes.push([at, value]);
        strip_changed = true;
        // Keep the last change before the strip's left edge: it says where
        // the wire stands there.
        var edge = at - strip_ms;
        while (changes.length > 1 && changes[1][0] <= edge) changes.shift();
    }

    // Where time t falls on a strip that shows the span [from, from + span).
    function strip_x(t, from, span) {
        var x = strip_width * (t - from) / span;
        return (strip_left + Math.max(0, Math.min(strip_width, x))).toFixed(2);
    }

    // A wire's changes, [time, value] oldest first, drawn in its row over the
    // span [from, from + span) of a strip: from where the wire stood at from,
    // a step at each change after it.
    function wire_path(changes, wire, from, span) {
        if (changes.length === 0) return '';
        var top = wire * row_height;
        var y = function (value) { return top + (value ? high : low); };
        var first = 0;
        while (first + 1 < changes.length && changes[first + 1][0] <= from) first++;
        var d = 'M' + strip_x(changes[first][0], from, span) + ' ' + y(changes[first][1]);
        for (var i = first + 1; i < changes.length; i++)
            d += 'H' + strip_x(changes[i][0], from, span) + 'V' + y(changes[i][1]);
        return d + 'H' + (strip_left + strip_width);
    }

    // A mark across a wire's row at time t, drawn as wire_path draws.
    function mark_path(wire, t, from, span) {
        var top = wire * row_height;
        return 'M' + strip_x(t, from, span) + ' ' + (top + 2) + 'V' + (top + row_height - 2);
    }

    function draw_strip() {
        strip_changed = false;
        var now = performance.now();
        wires.forEach(function (changes, wire) {
            strip_paths[wire].setAttribute('d', wire_path(changes, wire, now - strip_ms, strip_ms));
        });
        strip.setAttribute('data-now', now.toFixed(3));
    }

    var dump = [];
    var tail = '';
    var strip;

    // The program takes the button's events queued while it sleeps, and
    // draws what they changed.
    function dump_text() {
        tail = '';
        Module['_web_waveform_end_copy']();
        if (strip_changed) draw_strip();
        return dump.join('') + tail;
    }

    // Saves text as a file of this name, as the browser saves a download.
    function save_file(name, text) {
        var blob = new Blob([text], { type: 'text/plain' });
        var link = document.createElement('a');
        link.href = URL.createObjectURL(blob);
        link.download = name;
        document.body.appendChild(link);
        link.click();
        link.remove();
        URL.revokeObjectURL(link.href);
    }

    function download() { save_file('safe.vcd', dump_text()); }

    // ---- The page ---------------------------------------------------------------

    // The first reason is the one to give: a browser without WebAssembly
    // also makes the runtime stop.
    function cannot_run(why) {
        var message = document.getElementById('cannot-run');
        if (!message.hidden) return;
        message.textContent = why;
        message.hidden = false;
        document.getElementById('safe').hidden = true;
    }

    function start() {
        screen = document.getElementById('screen');
        lamp = document.getElementById('lamp');
        lock = document.getElementById('lock');
        button = document.getElementById('button');
        announcer = document.getElementById('announcer');
        notice = document.getElementById('notice');
        show_language();
        offer_languages();
        strip = document.getElementById('strip');
        strip_paths = ['button', 'lamp', 'lock'].map(function (name) {
            return document.getElementById('wave-' + name);
        });

        // Space is the button wherever the focus is, and never scrolls the
        // page or clicks what has the focus; other keys keep their use.
        window.addEventListener('keydown', function (e) {
            if (!is_space(e) || !live_shown) return;
            e.preventDefault();
            if (!e.repeat) hold('key');
        }, true);
        window.addEventListener('keyup', function (e) {
            if (!is_space(e) || !live_shown) return;
            e.preventDefault();
            let_go('key');
        }, true);

        // Pointer capture keeps the release with the button when the pointer
        // slides off it before it lifts.
        button.addEventListener('pointerdown', function (e) {
            if (e.pointerType === 'mouse' && e.button !== 0) return;
            e.preventDefault();
            button.focus();
            button.setPointerCapture(e.pointerId);
            hold('pointer ' + e.pointerId);
        });
        ['pointerup', 'pointercancel', 'lostpointercapture'].forEach(function (type) {
            button.addEventListener(type, function (e) { let_go('pointer ' + e.pointerId); });
        });
        button.addEventListener('contextmenu', function (e) { e.preventDefault(); });

        // A hidden tab's timers are slowed to once a second or less, and a
        // key or pointer let go elsewhere never reports here.
        window.addEventListener('blur', lose_focus);
        document.addEventListener('visibilitychange', function () {
            if (document.visibilityState === 'hidden') {
                lose_focus();
                notice.hidden = true;
                notice.dataset.hid = 'yes';
            } else if (notice.dataset.hid === 'yes') {
                notice.hidden = false;
            }
        });

        document.getElementById('download').addEventListener('click', download);
        button.focus();
    }

    language = choose_language();
    if (typeof WebAssembly !== 'object') cannot_run(word('page_no_webassembly'));
    start();

    return {
        sleep: sleep,
        found_button_up: found_button_up,
        next_event: function () {
            var next = events.shift();
            if (!next) return 0;
            taken_at = next.at;
            return next.kind;
        },
        event_time: function () { return taken_at; },
        put: put,
        show_output: show_output,
        panel: panel,
        language: function () { return language.language; },
        word: word,
        wave: wave,
        dump: function (text) { dump.push(text); },
        dump_tail: function (text) { tail += text; },
        cannot_run: cannot_run,
        show_live: show_live,
        wire_path: wire_path,
        mark_path: mark_path,
        // The run so far as a dump, as the download saves it.
        dump_text: dump_text,
        save_file: save_file,
    };
})();

Module['onAbort'] = function (what) {
    safe_page.cannot_run(safe_page.word('page_stopped', [what]));
};
