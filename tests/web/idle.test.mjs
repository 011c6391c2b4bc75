// Nothing polls: an idle safe sets one timer a second, for its look at the
// button (only a busy one pays for a second timer and the yielding that
// ends its waits on time), and so does one back from an entry as soon as a
// look finds the button up; a safe waiting for a held button to come up sets
// none; and the page asks for no animation frame in any.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launch_browser } from './browser.mjs';
import {
    dark, digit_windows_ms, lit, open_safe, run_for, run_until, start_entry, status, tap,
} from './safe_page.mjs';

let browser;
before(async () => { browser = await launch_browser(); });
after(async () => { await browser.close(); });

// Counts, from the page's first moment, every timer and frame it asks for.
function count_timers() {
    window.asked = { timeouts: 0, intervals: 0, frames: 0, idle_callbacks: 0 };
    const counted = (name, what) => {
        const original = window[name];
        window[name] = function (...args) {
            window.asked[what] += 1;
            return original.apply(this, args);
        };
    };
    counted('setTimeout', 'timeouts');
    counted('setInterval', 'intervals');
    counted('requestAnimationFrame', 'frames');
    counted('requestIdleCallback', 'idle_callbacks');
}

const over_ms = 10000;

// Ten presses in the units' window end the entry after its pause, and the
// error's ten flashes follow: the lamp is last dark 10 s after the release.
async function enter_a_malformed_code(page) {
    const released = await start_entry(page);
    await run_until(page, released + digit_windows_ms[0] + 300);
    for (let press = 0; press < 10; ++press) await tap(page);
    await run_until(page, released + 10000);
}

const cases = [
    { name: 'an idle safe', before: async () => {}, timeouts: over_ms / 1000, lamp: dark },
    { name: 'a safe back from an entry', before: enter_a_malformed_code, timeouts: over_ms / 1000, lamp: dark },
    {
        name: 'a safe waiting for the button to come up',
        before: (page) => page.keyboard.down('Space'),
        timeouts: 0,
        lamp: lit,
    },
];

for (const c of cases) {
    test(`${c.name} asks for ${c.timeouts} timers and no frame in ${over_ms / 1000} s`, async () => {
        const { page, errors, close } = await open_safe(browser, { init: [count_timers] });
        await c.before(page);
        await run_for(page, 1500);
        await page.evaluate(() => {
            for (const what of Object.keys(window.asked)) window.asked[what] = 0;
        });
        await run_for(page, over_ms);
        assert.deepEqual(await page.evaluate(() => window.asked),
            { timeouts: c.timeouts, intervals: 0, frames: 0, idle_callbacks: 0 });
        assert.equal((await status(page))[4], c.lamp);
        assert.deepEqual(errors, []);
        await close();
    });
}
