// The safe's life in the page, in fast-forwarded time: a registration by
// taps locks it, a wrong code costs five minutes in which nothing the button
// does counts, the right code opens it, and it locks itself again.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launch_browser } from './browser.mjs';
import { closed, dark, digits_of, download_dump, drawn, enter_digits, lit, open, open_safe, register,
    run_for, run_until, start_entry, status, status_lines, status_text, tap } from './safe_page.mjs';
import { read_vcd } from './vcd.mjs';

let browser;
before(async () => { browser = await launch_browser(); });
after(async () => { await browser.close(); });

const penalty_ms = 300000;
const error_flashes = 10;

const announced = (page) => page.textContent('#announcer');

// The lamp's flashes in the status lines from the moment from_ms on.
async function flashes_since(page, from_ms) {
    const lines = (await status_lines(page)).filter((line) => line.at >= from_ms);
    return lines.filter((line) => line.text[4] === lit).length;
}

test('registered, refused, punished, opened and locked again', async () => {
    const { page, errors, close } = await open_safe(browser);

    // Registration of 703 by taps: 3, 0 and 7 presses, twice.
    await register(page, 703);
    await run_for(page, 10);
    assert.equal(await status(page), status_text(lit, closed), 'locked, and the lamp acknowledges');
    assert.deepEqual(await drawn(page), { lamp_lit: true, lock_closed: true, pressed: false });
    assert.equal(await announced(page), '施錠されました');
    await run_for(page, 1000);
    assert.equal(await status(page), status_text(dark, closed));

    // A wrong code: the error signal, then five minutes of a dead button.
    const wrong = await start_entry(page);
    await enter_digits(page, wrong, digits_of(702));
    const signal_start = await page.evaluate(() => performance.now());
    await run_for(page, 1000);
    assert.equal(await flashes_since(page, signal_start - 1), error_flashes);
    const penalty_start = await page.evaluate(() => performance.now());
    for (const into_penalty_ms of [1000, 60000, 150000, 299000]) {
        await run_until(page, penalty_start + into_penalty_ms);
        await page.keyboard.down('Space');
        await run_for(page, 500);
        assert.equal(await status(page), status_text(dark, closed), `no answer ${into_penalty_ms} ms into the penalty`);
        await page.keyboard.up('Space');
    }
    assert.equal(await flashes_since(page, penalty_start), 0);

    // Nothing counts in the penalty: the presses made during it are forgotten
    // when it ends, and the first look after it, a second later, finds the
    // button up and lights nothing, not even for a moment (the dump would
    // show a flash too brief for the screen).
    await run_until(page, penalty_start + penalty_ms + 1000 + 500);
    const origin = (await status_lines(page))[0].at;
    const lamp = read_vcd(await download_dump(page)).wires.lamp;
    const lit_after = lamp.find(([at, lamp_lit]) => lamp_lit && origin + at > penalty_start);
    assert.equal(lit_after, undefined, `lit ${lit_after && origin + lit_after[0] - penalty_start} ms into the penalty`);
    assert.equal(await status(page), status_text(dark, closed));

    // A press after it starts an entry, which with the right code opens the safe.
    const entry = await start_entry(page);
    await enter_digits(page, entry, digits_of(703));
    await run_for(page, 10);
    assert.equal(await status(page), status_text(lit, open));
    assert.equal(await announced(page), '開錠されました');
    const opened = await page.evaluate(() => performance.now());

    // Left alone, it locks itself about 31 seconds later, with the error
    // signal.
    await run_until(page, opened + 30500);
    assert.equal(await status(page), status_text(dark, open), 'open for 30 seconds');
    await run_until(page, opened + 33000);
    assert.equal(await status(page), status_text(dark, closed));
    assert.deepEqual(await drawn(page), { lamp_lit: false, lock_closed: true, pressed: false });
    const relocked = (await status_lines(page)).find((line) => line.at > opened && line.text.endsWith(closed));
    assert.ok(Math.abs(relocked.at - opened - 31000) <= 50, `locked again ${relocked.at - opened} ms after opening`);
    assert.equal(await flashes_since(page, relocked.at), error_flashes);
    assert.equal(await announced(page), '施錠されました');
    assert.deepEqual(errors, []);
    await close();
});

test('a code of 0 clears the code, and the safe stays open', async () => {
    const { page, errors, close } = await open_safe(browser);
    const released = await start_entry(page);
    await enter_digits(page, released, [0, 0, 0]);
    await run_for(page, 10);
    assert.equal(await status(page), status_text(lit, open), 'the acknowledgement, with no confirmation');
    await run_for(page, 60000);
    assert.equal(await status(page), status_text(dark, open));
    assert.deepEqual(errors, []);
    await close();
});

test('a confirmation that differs is refused with the error signal', async () => {
    const { page, errors, close } = await open_safe(browser);
    await register(page, 123, 124);
    const refused_at = await page.evaluate(() => performance.now());
    await run_for(page, 1000);
    assert.equal(await flashes_since(page, refused_at - 1), error_flashes);
    assert.equal(await status(page), status_text(dark, open));
    await tap(page);
    assert.deepEqual(errors, []);
    await close();
});
