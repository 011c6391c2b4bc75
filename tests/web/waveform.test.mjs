// The waveform strip and the downloaded dump tell what the status line
// showed: the same lamp and lock changes at the same moments, and the
// button's presses as they were made.

import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { after, before, test } from 'node:test';
import { launch_browser } from './browser.mjs';
import { closed, digits_of, download_dump, enter_digits, entry_ms, lit, now, open_safe, run_for,
    start_entry, status, status_lines, status_text, tap, tap_at_once } from './safe_page.mjs';
import { read_vcd } from './vcd.mjs';

let browser;
before(async () => { browser = await launch_browser(); });
after(async () => { await browser.close(); });

// Each wire's changes, [ms, value], from the status lines, in ms from the
// first one.
function changes_shown(lines) {
    const origin = lines[0].at;
    const lamp = [], lock = [];
    for (const line of lines) {
        const at = Math.round(line.at - origin);
        const lamp_lit = line.text[4] === lit;
        const lock_closed = line.text.endsWith(closed);
        if (lamp.length === 0 || lamp.at(-1)[1] !== lamp_lit) lamp.push([at, lamp_lit]);
        if (lock.length === 0 || lock.at(-1)[1] !== lock_closed) lock.push([at, lock_closed]);
    }
    return { origin, lamp, lock };
}

// The strip's steps, read back from its paths: each wire's [ms, value]
// changes, ms from the status line's origin.
async function changes_drawn(page, origin) {
    return page.evaluate((origin) => {
        const strip = document.getElementById('strip');
        const now = Number(strip.dataset.now);
        const left = 50, width = 550, span = 30000;
        const read = (name, top) => {
            const d = document.getElementById('wave-' + name).getAttribute('d');
            const moves = [...d.matchAll(/([MHV])([\d.]+)(?: ([\d.]+))?/g)];
            const changes = [];
            let x = 0;
            for (const [, command, a, b] of moves) {
                if (command === 'M') {
                    x = Number(a);
                    changes.push([x, Number(b) - top < 15]);
                } else if (command === 'H') {
                    x = Number(a);
                } else {
                    changes.push([x, Number(a) - top < 15]);
                }
            }
            return changes.map(([x, high]) => [now - span + (x - left) / width * span - origin, high]);
        };
        return { now: now - origin, button: read('button', 0), lamp: read('lamp', 30), lock: read('lock', 60) };
    }, origin);
}

function assert_same_changes(actual, expected, what, tolerance_ms) {
    assert.equal(actual.length, expected.length, `${what}: ${JSON.stringify(actual)} against ${JSON.stringify(expected)}`);
    actual.forEach(([at, value], i) => {
        assert.equal(value, expected[i][1], `${what}: change ${i}`);
        assert.ok(Math.abs(at - expected[i][0]) <= tolerance_ms, `${what}: change ${i} at ${at}, shown at ${expected[i][0]}`);
    });
}

test('the strip and the downloaded dump agree with the status line', async () => {
    const { page, errors, close } = await open_safe(browser);
    // An entry cut short by ten presses in the units window, and the error
    // signal that answers it.
    const released = await start_entry(page);
    const pressed_at = [released - 1200];
    await run_for(page, 3300);
    for (let i = 0; i < 10; ++i) {
        pressed_at.push(await page.evaluate(() => performance.now()));
        await tap(page);
    }
    await enter_digits(page, released, []);
    await run_for(page, 9000);
    const shown = changes_shown(await status_lines(page));

    const download_event = page.waitForEvent('download');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'download');
    await page.keyboard.press('Enter');
    const download = await download_event;
    assert.equal(download.suggestedFilename(), 'safe.vcd');
    const dump = read_vcd(await readFile(await download.path(), 'utf8'));

    assert_same_changes(dump.wires.lamp, shown.lamp, 'the dump\'s lamp', 1);
    assert_same_changes(dump.wires.lock, shown.lock, 'the dump\'s lock', 1);
    const presses = dump.wires.button.filter(([, down]) => down).map(([at]) => at + shown.origin);
    assert.equal(presses.length, pressed_at.length);
    presses.forEach((at, i) => assert.ok(Math.abs(at - pressed_at[i]) <= 1, `press ${i}`));
    assert.ok(dump.end >= shown.lamp.at(-1)[0], 'the dump runs to the moment of the download');

    // The strip holds the last 30 seconds: what changed in them, and where
    // each wire stood at their start.
    const drawn = await changes_drawn(page, shown.origin);
    const window_start = drawn.now - 30000;
    const in_window = (changes) => {
        const before = changes.filter(([at]) => at <= window_start).at(-1);
        const after = changes.filter(([at]) => at > window_start);
        return before ? [[window_start, before[1]], ...after] : after;
    };
    assert_same_changes(drawn.lamp, in_window(shown.lamp), 'the strip\'s lamp', 1);
    assert_same_changes(drawn.lock, in_window(shown.lock), 'the strip\'s lock', 1);
    assert.deepEqual(errors, []);
    await close();
});

// The button's rises in a dump, after where it started.
const rises = (dump) => dump.wires.button.slice(1).filter(([, down]) => down).map(([at]) => at);

test('a press released in its own millisecond shows in the strip and the dump', async () => {
    const { page, errors, close } = await open_safe(browser);
    const origin = (await status_lines(page))[0].at;
    const tapped_at = [];
    for (let i = 0; i < 5; ++i) {
        tapped_at.push(await now(page) - origin);
        await tap_at_once(page);
    }
    const dump = read_vcd(await download_dump(page));
    assert.deepEqual(rises(dump), tapped_at);
    // Each press one millisecond wide, the release after it.
    assert.deepEqual(dump.wires.button.slice(1),
        tapped_at.flatMap((at) => [[at, true], [at + 1, false]]));
    const drawn = await changes_drawn(page, origin);
    assert.equal(drawn.button.filter(([, high]) => high).length, 5, 'the strip shows five presses');
    assert.deepEqual(errors, []);
    await close();
});

test('a code registered by such taps locks the safe, and the dump shows each of them', async () => {
    const { page, errors, close } = await open_safe(browser);
    const origin = (await status_lines(page))[0].at;
    // The next look takes the tap: the lamp lights and goes out at once, and
    // the entry starts there.
    await tap_at_once(page);
    await run_for(page, 1000);
    const looked = read_vcd(await download_dump(page)).wires.lamp.filter(([, lamp_lit]) => lamp_lit).at(-1);
    assert.ok(looked, 'the look lit the lamp');
    const started = origin + looked[0];
    await enter_digits(page, started, digits_of(703), tap_at_once);
    await enter_digits(page, started + entry_ms + 1000, digits_of(703), tap_at_once);
    await run_for(page, 10);
    assert.equal(await status(page), status_text(lit, closed));
    const dump = read_vcd(await download_dump(page));
    assert.equal(rises(dump).length, 1 + 2 * (3 + 0 + 7), 'the start and both entries of 703');
    assert.deepEqual(errors, []);
    await close();
});
