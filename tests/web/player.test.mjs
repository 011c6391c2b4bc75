// Scenarios and dumps played in the page: from a link, a file chosen or
// dropped, each with what --play says of it, word for word; and the live
// run saved as a scenario that plays as the run went. Where the program
// built for this machine is at hand (SAFE_PLAYER), the page's words and
// timeline are held against its own for the same file.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { launch_browser, page_url } from './browser.mjs';
import { closed, open_safe, register, run_for, status, status_lines } from './safe_page.mjs';

// The program for this machine, from the default build; the web build has
// none of its own.
const host_program = resolve(process.env.SAFE_PLAYER ?? 'build/safe');
const host_at_hand = existsSync(host_program);
if (!host_at_hand && process.env.SAFE_TEST_EVERYTHING === '1')
    throw new Error(`no ${host_program}: build the default preset first`);

let browser, dir;
before(async () => {
    browser = await launch_browser();
    dir = await mkdtemp(join(tmpdir(), 'safe-web-scenarios-'));
});
after(async () => {
    await browser.close();
    await rm(dir, { recursive: true, force: true });
});

// A registration of 1 whose line 8 is wrong: the lock closes at 52.498 s,
// not at 29 s. The other expectations hold.
const registration = [
    '# Register the code 1: one press in the units window, twice.',
    '0.500 press',
    '1.500 release',
    '5.000 tap',
    '30.600 tap',
    '2.500 expect lamp blinks 1 until 2.800',
    '4.500 expect lamp lit until 9.500',
    '29.000 expect lock closed   # wrong: it closes later',
    '60.000 expect lock closed',
    '70.000 end',
    '',
].join('\n');
const wrong_line = 8;
const wrong_words = 'expected lock closed at 29.000 s, was open (open since 0.000 s)';

// --play's own answer for the file name holding text: its status, its
// timeline and what it says on standard error.
async function host_play(name, text) {
    await writeFile(join(dir, name), text);
    return new Promise((done) => {
        execFile(host_program, ['--play', name], { cwd: dir }, (error, stdout, stderr) => {
            done({ status: error ? error.code : 0, timeline: stdout.trimEnd(), said: stderr.trimEnd() });
        });
    });
}

// Opens the page at url as a user would, on the real clock, which the
// player in its worker does not need anyway; console errors and uncaught
// exceptions are kept in errors, which every test expects to find empty.
// In an English browser, the language the cases word the verdicts in, as
// --play words its own.
async function open_page(url = page_url) {
    const context = await browser.newContext({ locale: 'en-US' });
    const page = await context.newPage();
    const errors = [];
    page.on('console', (message) => {
        if (message.type() === 'error') errors.push(message.text());
    });
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(url);
    await page.waitForSelector('#status', { state: 'attached' });
    return { page, errors, close: () => context.close() };
}

// What the page shows once the play is done. Looked for from here, since the
// page's own timers may stand still under the test's clock while the
// player's worker runs on.
async function played(page) {
    for (;;) {
        const verdict = await page.textContent('#verdict');
        if (verdict !== '' && verdict !== 'Playing…') break;
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
    return page.evaluate(() => ({
        title: document.getElementById('scenario-name').textContent,
        verdict: document.getElementById('verdict').textContent,
        items: [...document.querySelectorAll('#expectations li')].map((li) => ({
            met: li.className === 'met',
            mark: li.querySelector('.mark').textContent,
            words: li.querySelector('.words').textContent,
        })),
        timeline: document.getElementById('timeline').textContent,
        live_hidden: document.getElementById('live').hidden,
    }));
}

const unmet_items = (shown) => shown.items.filter((item) => !item.met).map(({ mark, words }) => ({ mark, words }));

test('a link plays its scenario at once, and names the unmet line in the words of --play', async () => {
    const { page, errors, close } = await open_page(`${page_url}#scenario=${encodeURIComponent(registration)}`);
    const shown = await played(page);
    assert.ok(shown.live_hidden, 'the scenario is shown in the live safe\'s place');
    assert.deepEqual(unmet_items(shown), [{ mark: 'unmet', words: `(link):${wrong_line}: ${wrong_words}` }]);
    assert.equal(shown.items.length, 4);
    assert.match(shown.verdict, /1 of 4 expectations unmet/);
    if (host_at_hand) {
        const host = await host_play('registration.scenario', registration);
        assert.equal(host.status, 3);
        assert.equal(host.said, `registration.scenario:${wrong_line}: ${wrong_words}`);
        assert.equal(shown.timeline, host.timeline, 'the same timeline as --play prints');
    }
    assert.deepEqual(errors, []);
    await close();
});

// What --play says of each: the page says the same, with the file's name.
const files = [
    { name: 'met.scenario', text: registration.replace('29.000 expect', '53.000 expect'), unmet: [],
      verdict: /all 4 expectations are met/ },
    { name: 'unmet.scenario', text: registration, unmet: [`unmet.scenario:${wrong_line}: ${wrong_words}`],
      verdict: /1 of 4 expectations unmet/ },
    { name: 'unread.scenario', text: '1.000 press\n0.500 release\n',
      unmet: ['unread.scenario:2: 0.500 is not after 1.000 on line 1'], verdict: /does not read/,
      status: 2 },
    { name: 'empty.scenario', text: '', unmet: [], verdict: /no expectations/ },
];

test('a file opened by the file input plays, and says what --play says of it', async () => {
    const { page, errors, close } = await open_page();
    for (const file of files) {
        await page.setInputFiles(file.name === files[0].name ? '#open-file' : '#open-another', {
            name: file.name, mimeType: 'text/plain', buffer: Buffer.from(file.text),
        });
        const shown = await played(page);
        assert.equal(shown.title, file.status === 2 ? file.name : `Scenario: ${file.name}`);
        assert.match(shown.verdict, file.verdict, file.name);
        assert.deepEqual(unmet_items(shown).map((item) => item.words), file.unmet, file.name);
        if (host_at_hand) {
            const host = await host_play(file.name, file.text);
            assert.equal(host.status, file.status ?? (file.unmet.length > 0 ? 3 : 0), file.name);
            assert.equal(host.said, file.unmet.join('\n'), file.name);
            if (host.status !== 2) assert.equal(shown.timeline, host.timeline, file.name);
        }
    }
    assert.deepEqual(errors, []);
    await close();
});

// A scenario that cuts the power plays a board's reset, which a page cannot:
// refused with one line naming its first reset, and nothing played, while
// --play plays it.
test('a scenario with a reset is refused before anything is played', async () => {
    const { page, errors, close } = await open_page();
    const text = '0.500 press\n1.500 release\n# the power goes\n3.000 reset\n4.000 reset\n';
    await page.setInputFiles('#open-file', { name: 'cut.scenario', mimeType: 'text/plain', buffer: Buffer.from(text) });
    const shown = await played(page);
    assert.equal(shown.verdict, 'Not played: this page cannot cut its power.');
    assert.deepEqual(shown.items.map(({ mark, words }) => ({ mark, words })), [{ mark: 'refused',
        words: 'cut.scenario:4: a reset cuts the power, which a page cannot: play this scenario with safe --play' }]);
    assert.equal(shown.timeline, '');
    if (host_at_hand) assert.equal((await host_play('cut.scenario', text)).status, 0);
    assert.deepEqual(errors, []);
    await close();
});

test('a file dropped on the page plays', async () => {
    const { page, errors, close } = await open_page();
    await page.evaluate((text) => {
        const data = new DataTransfer();
        data.items.add(new File([text], 'dropped.scenario', { type: 'text/plain' }));
        document.getElementById('screen').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    }, registration);
    const shown = await played(page);
    assert.equal(shown.title, 'Scenario: dropped.scenario');
    assert.deepEqual(unmet_items(shown).map((item) => item.words), [`dropped.scenario:${wrong_line}: ${wrong_words}`]);
    assert.deepEqual(errors, []);
    await close();
});

test('a copied link plays the same scenario, whatever its characters', async () => {
    const { page, errors, close } = await open_page();
    // Characters a link must escape, in a comment and in a wrong word.
    const text = `${registration}# 100% "safe" & <sound>? #frag 日本語\n`;
    await page.setInputFiles('#open-file', { name: 'odd.scenario', mimeType: 'text/plain', buffer: Buffer.from(text) });
    const first = await played(page);
    await page.click('#copy-link');
    const link = await page.inputValue('#link');
    assert.equal(link, `${page_url}#scenario=${encodeURIComponent(text)}`);

    const again = await open_page(link);
    const second = await played(again.page);
    assert.deepEqual(second.items.map((item) => item.words.replace(/^\(link\)/, 'odd.scenario')),
        first.items.map((item) => item.words));
    assert.equal(second.timeline, first.timeline);
    assert.deepEqual(again.errors, []);
    await again.close();
    assert.deepEqual(errors, []);
    await close();
});

test('back to the live safe, which ran on unseen and took no key meant for the scenario', async () => {
    const { page, errors, close } = await open_page(`${page_url}#scenario=${encodeURIComponent(registration)}`);
    await played(page);
    // A space while the scenario shows is not the live safe's button.
    await page.keyboard.down('Space');
    assert.equal(await page.getAttribute('#button', 'aria-pressed'), 'false');
    await page.keyboard.up('Space');
    await page.click('#back');
    assert.equal(await page.evaluate(() => document.getElementById('live').hidden), false);
    assert.equal(await page.evaluate(() => document.getElementById('scenario').hidden), true);
    assert.equal(await page.evaluate(() => location.hash), '', 'a reload shows the live safe');
    assert.equal(await status(page), '    --     OPEN ');
    await page.keyboard.down('Space');
    assert.equal(await page.getAttribute('#button', 'aria-pressed'), 'true');
    await page.keyboard.up('Space');
    assert.deepEqual(errors, []);
    await close();
});

test('a link whose text is not percent-encoded is refused, not played', async () => {
    const { page, errors, close } = await open_page(`${page_url}#scenario=%E0%A4%A`);
    const shown = await played(page);
    assert.match(shown.verdict, /not text percent-encoded/);
    assert.deepEqual(shown.items, []);
    assert.deepEqual(errors, []);
    await close();
});

// The dump's text with the lamp's first lighting after time 0 moved by_ms
// later.
function move_first_lamp_edge(dump, by_ms) {
    const lamp = dump.match(/^\$var wire 1 (\S+) lamp \$end$/m)[1];
    const lines = dump.split('\n');
    const blocks = [];  // [time, lines], after the definitions
    const head = [];
    for (const line of lines) {
        const moment = line.match(/^#(\d+)$/);
        if (moment) blocks.push([Number(moment[1]), []]);
        else if (blocks.length === 0) head.push(line);
        else blocks.at(-1)[1].push(line);
    }
    const from = blocks.find(([at, changes]) => at > 0 && changes.includes(`1${lamp}`));
    from[1].splice(from[1].indexOf(`1${lamp}`), 1);
    const to = from[0] + by_ms;
    const at = blocks.find(([time]) => time === to);
    if (at) at[1].unshift(`1${lamp}`);
    else blocks.splice(blocks.findIndex(([time]) => time > to), 0, [to, [`1${lamp}`]]);
    return [...head, ...blocks.flatMap(([time, changes]) => [`#${time}`, ...changes])].join('\n');
}

// The file a click on the selector downloads, as text, with its name.
async function download_of(page, selector) {
    const download_event = page.waitForEvent('download');
    await page.click(selector);
    const download = await download_event;
    return { name: download.suggestedFilename(), text: await readFile(await download.path(), 'utf8') };
}

test('the live run saved as a scenario and as a dump plays again as it went', async () => {
    const { page, errors, close } = await open_safe(browser);
    await register(page, 1);
    await run_for(page, 2000);
    const lines = await status_lines(page);
    const origin = lines[0].at;
    const locked_at = lines.find((line) => line.text.endsWith(closed)).at - origin;
    // The verdicts in English, the language the cases word them in: the
    // switch changes words only.
    await page.selectOption('#language', 'en');

    const saved = await download_of(page, '#save-scenario');
    assert.equal(saved.name, 'safe.scenario');
    const dump = await download_of(page, '#download');

    // The scenario plays in the page, and locks the safe when the run did.
    await page.setInputFiles('#open-file', { name: 'saved.scenario', mimeType: 'text/plain', buffer: Buffer.from(saved.text) });
    const replayed = await played(page);
    assert.match(replayed.verdict, /no expectations/);
    const lock_line = replayed.timeline.split('\n').find((line) => line.endsWith('closed'));
    const replay_locked_at = Number(lock_line.trim().split(/\s+/)[0]) * 1000;
    assert.ok(Math.abs(replay_locked_at - locked_at) <= 2, `locked at ${replay_locked_at} ms, live at ${locked_at} ms`);

    // The dump plays too, checked against its own lamp and lock; with its
    // lamp moved, the page says where the replay departs.
    await page.setInputFiles('#open-another', { name: 'safe.vcd', mimeType: 'text/plain', buffer: Buffer.from(dump.text) });
    const kept = await played(page);
    assert.equal(kept.title, 'Dump: safe.vcd');
    assert.match(kept.verdict, /keeps to the dump/);
    assert.deepEqual(unmet_items(kept), []);
    const moved = move_first_lamp_edge(dump.text, 100);
    await page.setInputFiles('#open-another', { name: 'moved.vcd', mimeType: 'text/plain', buffer: Buffer.from(moved) });
    const departed = await played(page);
    assert.match(departed.verdict, /departs from the dump/);
    assert.equal(unmet_items(departed).length, 1);
    assert.match(unmet_items(departed)[0].words, /^moved\.vcd: lamp /);

    if (host_at_hand) {
        const host_saved = await host_play('saved.scenario', saved.text);
        assert.equal(host_saved.status, 0, host_saved.said);
        assert.equal(host_saved.timeline, replayed.timeline, '--play plays the saved scenario as the page does');
        const host_kept = await host_play('safe.vcd', dump.text);
        assert.equal(host_kept.status, 0, host_kept.said);
        assert.equal(host_kept.timeline, kept.timeline);
        const host_departed = await host_play('moved.vcd', moved);
        assert.equal(host_departed.status, 3);
        assert.equal(host_departed.said, unmet_items(departed)[0].words);
    }
    assert.deepEqual(errors, []);
    await close();
});
