// Each scenario of tests/scenarios, its presses and releases made on the
// page at their moments on its paused clock, leaves the page's download the
// same, byte for byte, as the dump --play writes of it, but for what marks
// --play's as played in virtual time (its comment, and the power wire, on
// all along where nothing cuts it): the page keeps the device's schedule to
// the millisecond, and its dump says so in the same words, as a real run's.
// The presses are read back from --play's own dump, so that the scenario's
// text has one reader.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, readdir, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { after, before, test } from 'node:test';
import { launch_browser } from './browser.mjs';
import { download_dump, open_safe, run_until, status_lines } from './safe_page.mjs';
import { read_vcd } from './vcd.mjs';

const scenario_dir = new URL('../scenarios/', import.meta.url);
// The program for this machine, from the default build; the web build has
// none of its own.
const player = process.env.SAFE_PLAYER ?? 'build/safe';
const missing = existsSync(player) ? false : `no ${player}: build the default preset first`;
if (missing && process.env.SAFE_TEST_EVERYTHING === '1') throw new Error(missing);

let browser, scratch;
before(async () => {
    browser = await launch_browser();
    scratch = await mkdtemp(join(tmpdir(), 'safe-scenarios-'));
});
after(async () => {
    await browser?.close();
    if (scratch) await rm(scratch, { recursive: true });
});

async function played(scenario) {
    const dump = join(scratch, 'played.vcd');
    await promisify(execFile)(player, ['--play', scenario, '--vcd', dump]);
    return readFile(dump, 'utf8');
}

// --play's dump as a real run's: without the mark of virtual time and the
// power wire, which no cut moves here.
const virtual_time_lines = new Set(['$comment played in virtual time: every pause exact $end',
                                    '$var wire 1 % power $end', '1%']);
function as_real_run(dump) {
    return dump.split('\n').filter((line) => !virtual_time_lines.has(line)).join('\n');
}

const scenarios = (await readdir(scenario_dir)).filter((name) => name.endsWith('.scenario')).sort();

// A reset step cuts a board's power; the page keeps nothing through one and
// its player refuses such a scenario (player.test.mjs holds it to that).
const reset_step = /^[ \t]*[0-9.]+[ \t]+reset(?:[ \t#\r]|$)/m;
const cut_power = 'the scenario cuts the power, which a page cannot';

for (const name of scenarios) {
    const resets = reset_step.test(await readFile(new URL(name, scenario_dir), 'utf8'));
    test(`${name} leaves the page the dump --play writes`, { skip: missing || (resets && cut_power) }, async () => {
        const expected = await played(new URL(name, scenario_dir).pathname);
        const { wires, end } = read_vcd(expected);
        const { page, errors, close } = await open_safe(browser);
        const origin = (await status_lines(page))[0].at;
        for (const [at, down] of wires.button.slice(1)) {
            await run_until(page, origin + at);
            await (down ? page.keyboard.down(' ') : page.keyboard.up(' '));
        }
        await run_until(page, origin + end);
        assert.notEqual(as_real_run(expected), expected, 'the mark of --play\'s dump is gone');
        assert.equal(await download_dump(page), as_real_run(expected));
        assert.deepEqual(errors, []);
        await close();
    });
}
