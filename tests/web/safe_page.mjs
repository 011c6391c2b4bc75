// The page opened in the browser, with the clock under the test's control,
// and the few moves a user makes: hold and let go, tap, enter a code.

import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { page_url } from './browser.mjs';

// The status line's text for each lamp and lock.
export const lit = '●', dark = '－';
export const closed = ' [閉] ', open = '[ 開 ]';
export const status_text = (lamp, lock) => `    ${lamp}    ${lock}`;

// Code entry, in ms from the release that starts it: each digit's five lit
// seconds, and the moment the entry returns.
export const digit_windows_ms = [3000, 11000, 18999];
export const window_ms = 5000;
export const entry_ms = 24999;

// Kept in the page from its first moment: every status line the screen
// showed, with the moment it showed it.
function watch_status_line() {
    window.status_lines = [];
    document.addEventListener('DOMContentLoaded', () => {
        const screen = document.getElementById('screen');
        new MutationObserver(() => {
            const status = document.getElementById('status');
            if (!status) return;
            const lines = window.status_lines;
            const text = status.textContent;
            if (lines.length === 0 || lines[lines.length - 1].text !== text)
                lines.push({ at: performance.now(), text });
        }).observe(screen, { childList: true, subtree: true, characterData: true });
    });
}

// Opens the page in a context of its own. With clock, time stands still but
// where the test moves it; console errors and uncaught exceptions are kept
// in errors, which every test expects to find empty. The browser's language
// is Japanese unless the test names another, so that the safe's own screen
// is the one the tests read.
export async function open_safe(browser, { clock = true, url = page_url, init = [], locale = 'ja-JP' } = {}) {
    const context = await browser.newContext({ acceptDownloads: true, locale });
    const page = await context.newPage();
    const errors = [];
    page.on('console', (message) => {
        if (message.type() === 'error') errors.push(message.text());
    });
    page.on('pageerror', (error) => errors.push(error.message));
    if (clock) {
        await page.clock.install({ time: 0 });
        await page.clock.pauseAt(1000);
    }
    await page.addInitScript(watch_status_line);
    for (const script of init) await page.addInitScript(script);
    await page.goto(url);
    await page.waitForSelector('#status');
    return { page, errors, close: () => context.close() };
}

export const now = (page) => page.evaluate(() => performance.now());
export const status = (page) => page.textContent('#status');
export const status_lines = (page) => page.evaluate(() => window.status_lines);

export async function run_for(page, ms) {
    if (ms > 0) await page.clock.runFor(Math.round(ms));
}

export async function run_until(page, at_ms) {
    await run_for(page, at_ms - (await now(page)));
}

// The dump the page's download gives now, as text.
export async function download_dump(page) {
    const download_event = page.waitForEvent('download');
    await page.click('#download');
    const download = await download_event;
    return readFile(await download.path(), 'utf8');
}

export async function drawn(page) {
    return page.evaluate(() => ({
        lamp_lit: document.getElementById('lamp').classList.contains('lit'),
        lock_closed: document.getElementById('lock').classList.contains('closed'),
        pressed: document.getElementById('button').getAttribute('aria-pressed') === 'true',
    }));
}

export async function tap(page) {
    await page.keyboard.down('Space');
    await run_for(page, 100);
    await page.keyboard.up('Space');
    await run_for(page, 100);
}

// A tap whose press and release come in one millisecond, as a page whose
// clock stands still takes them, and the time it leaves before the next.
export async function tap_at_once(page) {
    await page.keyboard.down(' ');
    await page.keyboard.up(' ');
    await run_for(page, 300);
}

// Long enough that the lit lamp shows in a dump, whose steps are a
// millisecond.
const hold_after_lit_ms = 200;

// Holds the button until the once-a-second look lights the lamp, and lets
// go: the entry starts. Returns the moment of the release.
export async function start_entry(page) {
    await page.keyboard.down('Space');
    await run_for(page, 1000);
    assert.equal((await status(page)).slice(0, 5), `    ${lit}`, 'the lamp lights for the press');
    await run_for(page, hold_after_lit_ms);
    await page.keyboard.up('Space');
    const released = await now(page);
    assert.equal((await status(page)).slice(0, 5), `    ${dark}`, 'the lamp goes out on release');
    return released;
}

// Taps each digit's presses into its window, the units first, and returns
// when the entry has returned its code.
export async function enter_digits(page, released, digits, tap_once = tap) {
    for (let i = 0; i < digits.length; ++i) {
        await run_until(page, released + digit_windows_ms[i] + 300);
        for (let press = 0; press < digits[i]; ++press) await tap_once(page);
    }
    await run_until(page, released + entry_ms + 1);
}

// A code as the user enters it: 703 is 3, 0 and 7 presses.
export const digits_of = (code) => [code % 10, Math.floor(code / 10) % 10, Math.floor(code / 100)];

// A whole registration: an entry, a second's pause, the confirmation.
export async function register(page, code, confirmation = code) {
    const released = await start_entry(page);
    await enter_digits(page, released, digits_of(code));
    await enter_digits(page, released + entry_ms + 1000, digits_of(confirmation));
}
