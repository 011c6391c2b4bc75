// How closely the page keeps the code entry's schedule on the real clock,
// how fast its lamp answers a release, what the page costs while it waits,
// and how long it takes to show its start screen: in Debian's headless
// chromium, over one full code entry, then short cycles for more release
// samples. Prints figures; run by hand after the web workflow:
//
//   node bench/web_bench.mjs [short cycles, default 5]
//
// (SAFE_PAGE names another page than build-web/safe.html.)

import { performance } from 'node:perf_hooks';
import { setTimeout as sleep } from 'node:timers/promises';
import { launch_browser, page_url } from '../tests/web/browser.mjs';

const short_cycles = Number(process.argv[2] ?? 5);

// The lamp's changes through one full entry, in ms from the dark line after
// the release: the prompts and digit windows, then the confirmation entry's
// first flash, a one-second pause and the entry's own opening pause after
// the 24.999 s entry.
const entry_changes_ms = [1000, 1200, 3000, 8000, 9000, 9200, 9500, 9700, 11000, 16000, 17000,
    17200, 17333, 17533, 17666, 17866, 18999, 23999, 26999];
const entry_ms = 24999;
const before_confirmation_ms = 2000;
const units_window_change = 2;
// The tens window: no press, nothing but the program's one timer.
const quiet_window = [8, 9];
const window_ms = 5000;
const quiet_margin_ms = 500;
const malforming_presses = 10;
const error_changes = 20;
const idle_ms = 10000;

const duration_error_target_ms = 2;
const release_latency_target_ms = 2;
const busy_target_percent = 0.1;
const load_target_ms = 500;

// From its first moment the page keeps every lamp change and every release
// of the space bar, with the moment it came: the release as the first
// handler of the event saw it, the lamp as the screen showed it.
function watch_page() {
    window.bench = { lamp: [], releases: [], first_status: null };
    window.addEventListener('keyup', (e) => {
        if (e.code === 'Space') window.bench.releases.push(performance.now());
    }, true);
    document.addEventListener('DOMContentLoaded', () => {
        new MutationObserver(() => {
            const status = document.getElementById('status');
            if (!status) return;
            const at = performance.now();
            if (window.bench.first_status === null) window.bench.first_status = at;
            const lit = status.textContent[4] === '●';
            const lamp = window.bench.lamp;
            if (lamp.length === 0 || lamp[lamp.length - 1].lit !== lit) lamp.push({ at, lit });
        }).observe(document.getElementById('screen'), { childList: true, subtree: true, characterData: true });
    });
}

const browser = await launch_browser();
const page = await browser.newPage();
await page.addInitScript(watch_page);
const cdp = await page.context().newCDPSession(page);
await cdp.send('Performance.enable');

async function busy_s() {
    const { metrics } = await cdp.send('Performance.getMetrics');
    return metrics.find((m) => m.name === 'TaskDuration').value;
}

const lamp_log = () => page.evaluate(() => window.bench.lamp);
const page_now = () => page.evaluate(() => performance.now());

// Waits, by a MutationObserver in the page and not by polling it, for the
// lamp's next change, and returns it.
let seen = 0;
async function next_lamp_change(lit, limit_ms = 8000) {
    const count = seen++;
    const change = await Promise.race([
        page.evaluate((count) => new Promise((resolve) => {
            const lamp = window.bench.lamp;
            if (lamp.length > count) return resolve(lamp[count]);
            const observer = new MutationObserver(() => {
                if (lamp.length <= count) return;
                observer.disconnect();
                resolve(lamp[count]);
            });
            observer.observe(document.getElementById('screen'), { childList: true, subtree: true, characterData: true });
        }), count),
        sleep(limit_ms).then(() => { throw new Error('the lamp stopped changing'); }),
    ]);
    if (change.lit !== lit) throw new Error(`the lamp ${lit ? 'went out' : 'lit'} out of turn`);
    return change;
}

// Sleeps on this side until the page's clock reads at_ms.
async function sleep_until(at_ms) {
    const left = at_ms - (await page_now());
    if (left > 0) await sleep(left);
}

async function press_and_release() {
    await page.keyboard.down('Space');
    await next_lamp_change(true, 3000);
    await sleep(100);
    await page.keyboard.up('Space');
    return next_lamp_change(false, 1000);
}

async function taps(count) {
    for (let i = 0; i < count; ++i) {
        await page.keyboard.down('Space');
        await sleep(100);
        await page.keyboard.up('Space');
        await sleep(150);
    }
}

async function malform_units_digit_after_prompt() {
    await next_lamp_change(false);
    const window = await next_lamp_change(true);
    await sleep_until(window.at + 300);
    await taps(malforming_presses);
    await next_lamp_change(false);
    for (let i = 0; i < error_changes; ++i) await next_lamp_change(i % 2 === 0);
}

function percentile(values, p) {
    if (values.length === 0) return 0;
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.max(Math.ceil((p / 100) * sorted.length), 1) - 1];
}

const verdict = (met) => (met ? 'ok' : 'MISSED');
const f3 = (x) => x.toFixed(3);

await page.goto(page_url);
while (await page.evaluate(() => window.bench.first_status === null)) await sleep(50);
const load_ms = await page.evaluate(() => window.bench.first_status);
console.log(`page: ${page_url}`);
await sleep(1500);
seen = (await lamp_log()).length;

console.log('one full entry: the first registration entry, code 1');
const t0 = await press_and_release();
const entry_busy_start = [await busy_s(), performance.now()];
const changes = [];
let quiet_busy = [0, 0];  // seconds busy, seconds waited
for (let i = 0; i < entry_changes_ms.length; ++i) {
    const change = await next_lamp_change(i % 2 === 0);
    changes.push(change);
    if (i === units_window_change) {
        await sleep_until(change.at + 300);
        await taps(1);
    }
    // Inside the window, clear of the lamp changes at its ends: nothing but
    // waiting.
    if (i === quiet_window[0]) {
        await sleep_until(change.at + quiet_margin_ms);
        quiet_busy = [await busy_s(), performance.now()];
        await sleep_until(change.at + window_ms - quiet_margin_ms);
        quiet_busy = [await busy_s() - quiet_busy[0], (performance.now() - quiet_busy[1]) / 1000];
    }
}
const entry_busy = [await busy_s() - entry_busy_start[0], (performance.now() - entry_busy_start[1]) / 1000];
await malform_units_digit_after_prompt();

console.log(`${short_cycles} short cycles: press, release, ten presses for the units digit`);
for (let cycle = 0; cycle < short_cycles; ++cycle) {
    await press_and_release();
    await next_lamp_change(true);
    await malform_units_digit_after_prompt();
}

await sleep(1500);
const idle_busy_start = await busy_s();
const idle_start = performance.now();
await sleep(idle_ms);
const idle_busy = await busy_s() - idle_busy_start;
const idle_wall = (performance.now() - idle_start) / 1000;

const log = await page.evaluate(() => window.bench);
await browser.close();

console.log('\nlamp durations through the entry (ms)');
console.log(`  ${'lamp'.padEnd(4)} ${'schedule'.padStart(10)} ${'measured'.padStart(10)} ${'error'.padStart(8)}`);
const errors = [];
let previous = t0.at;
let previous_ms = 0;
changes.forEach((change, i) => {
    const measured = change.at - previous;
    const scheduled = entry_changes_ms[i] - previous_ms;
    const error = measured - scheduled;
    errors.push(Math.abs(error));
    console.log(`  ${(i % 2 === 0 ? 'on' : 'off').padEnd(4)} ${String(scheduled).padStart(10)} ${f3(measured).padStart(10)} ${(error >= 0 ? '+' : '') + f3(error)}`.replace(/ (\+|-)/, (m) => m.padStart(9 - f3(error).length)));
    previous = change.at;
    previous_ms = entry_changes_ms[i];
});

// Each release of the space bar that put the lamp out: the dark line that
// follows it most closely.
const latencies = [];
for (const released of log.releases) {
    const dark = log.lamp.find((change) => !change.lit && change.at >= released);
    const lit_before = log.lamp.filter((change) => change.at <= released).at(-1);
    if (dark && lit_before && lit_before.lit && dark.at - released < 50) latencies.push(dark.at - released);
}

const drift = changes.at(-1).at - t0.at - before_confirmation_ms - entry_ms;
const error_p99 = percentile(errors, 99);
const latency_p99 = percentile(latencies, 99);
const quiet_percent = (100 * quiet_busy[0]) / quiet_busy[1];
const idle_percent = (100 * idle_busy) / idle_wall;
const entry_percent = (100 * entry_busy[0]) / entry_busy[1];

console.log(`\nduration error |ms|:  median ${f3(percentile(errors, 50))}  p99 ${f3(error_p99)}  max ${f3(percentile(errors, 100))}   target p99 <= ${f3(duration_error_target_ms)}  ${verdict(error_p99 <= duration_error_target_ms)}`);
console.log(`entry drift (ms):     ${drift >= 0 ? '+' : ''}${f3(drift)}`);
console.log(`release to dark (ms): median ${f3(percentile(latencies, 50))}  p99 ${f3(latency_p99)}  (${latencies.length} samples)   target p99 <= ${f3(release_latency_target_ms)}  ${verdict(latency_p99 <= release_latency_target_ms)}`);
console.log(`main thread busy waiting in a window without presses: ${f3(quiet_busy[0])} s in ${f3(quiet_busy[1])} s = ${f3(quiet_percent)} %   target <= ${busy_target_percent} %  ${verdict(quiet_percent <= busy_target_percent)}`);
console.log(`main thread busy over the entry (the taps' handling too): ${f3(entry_busy[0])} s in ${f3(entry_busy[1])} s = ${f3(entry_percent)} %`);
console.log(`main thread busy while idle: ${f3(idle_busy)} s in ${f3(idle_wall)} s = ${f3(idle_percent)} %   target <= ${busy_target_percent} %  ${verdict(idle_percent <= busy_target_percent)}`);
console.log(`load to start screen (ms): ${f3(load_ms)}   target <= ${load_target_ms}  ${verdict(load_ms <= load_target_ms)}`);
