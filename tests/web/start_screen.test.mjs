// The page as it opens: the start screen character for character, the panel
// drawn beside it, the focus on the button, and what a page that cannot run
// says instead.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { after, before, test } from 'node:test';
import { launch_browser, page_path, page_url } from './browser.mjs';
import { drawn, open_safe, run_for, status } from './safe_page.mjs';

// The guide, the empty row, the header and the status line, row by row, as
// a terminal shows them.
const start_screen = readFileSync(new URL('start_screen.txt', import.meta.url), 'utf8')
    .split('\n')
    .slice(0, -1);

let browser;
before(async () => { browser = await launch_browser(); });
after(async () => { await browser.close(); });

async function screen_rows(page) {
    return page.$$eval('#screen .row', (rows) => rows.map((row) => row.textContent));
}

test('the start screen, opened from disk, is the guide, the header and the status line', async () => {
    assert.match(page_url, /^file:/);
    const { page, errors, close } = await open_safe(browser);
    assert.deepEqual(await screen_rows(page), start_screen);
    assert.equal(await status(page), start_screen.at(-1));
    assert.deepEqual(await drawn(page), { lamp_lit: false, lock_closed: false, pressed: false });
    assert.deepEqual(errors, []);
    await close();
});

test('the wide characters take two columns and the lamp stands under its heading', async () => {
    const { page, close } = await open_safe(browser);
    const left_of = (row, text) => page.evaluate(([row, text]) => {
        const rows = document.querySelectorAll('#screen .row');
        for (const node of rows[rows.length + row].querySelectorAll('.wide'))
            if (node.textContent === text) return node.getBoundingClientRect().left;
        return null;
    }, [row, text]);
    const column = await page.evaluate(() => {
        const probe = document.createElement('span');
        probe.textContent = 'x'.repeat(10);
        document.querySelector('#screen .row').appendChild(probe);
        const width = probe.getBoundingClientRect().width / 10;
        probe.remove();
        return width;
    });
    const ra = await left_of(-2, 'ラ');   // header: columns 2 and 3
    const key = await left_of(-2, '鍵');  // header: columns 12 and 13
    const lamp = await left_of(-1, '－'); // status line: columns 4 and 5
    const ideograph = await left_of(-1, '開'); // status line: columns 12 and 13
    assert.ok(Math.abs(key - ra - 10 * column) < 0.5, 'the key heading ten columns after the lamp heading');
    assert.ok(Math.abs(lamp - ra - 2 * column) < 0.5, 'the lamp two columns into its heading');
    assert.ok(Math.abs(ideograph - key) < 0.5, 'the lock under the key heading');
    await close();
});

test('the page follows the conventions of the web', async () => {
    const { page, close } = await open_safe(browser);
    const facts = await page.evaluate(() => {
        const button = document.getElementById('button');
        return {
            focused: document.activeElement === button,
            tag: button.tagName,
            name: button.textContent.trim(),
            pressed: button.getAttribute('aria-pressed'),
            screen_lang: document.getElementById('screen').lang,
            live: document.getElementById('announcer').getAttribute('aria-live'),
            announced: document.getElementById('announcer').textContent,
        };
    });
    assert.deepEqual(facts, {
        focused: true, tag: 'BUTTON', name: 'ボタン', pressed: 'false',
        screen_lang: 'ja', live: 'polite', announced: '',
    });
    await close();
});

test('the space bar never scrolls the page, and other keys do nothing', async () => {
    const { page, errors, close } = await open_safe(browser);
    await page.setViewportSize({ width: 400, height: 300 });
    await page.keyboard.down('Space');
    await run_for(page, 100);
    await page.keyboard.up('Space');
    assert.equal(await page.evaluate(() => window.scrollY), 0);
    await close();

    const other = await open_safe(browser);
    for (const key of ['a', 'Enter', 'Tab', 'Shift', 'Escape', 'ArrowDown']) {
        await other.page.keyboard.down(key);
        await run_for(other.page, 100);
        await other.page.keyboard.up(key);
    }
    await run_for(other.page, 2000);
    assert.deepEqual(await other.page.evaluate(() => window.status_lines.map((line) => line.text[4])), ['－']);
    assert.deepEqual([...errors, ...other.errors], []);
    await other.close();
});

test('served over HTTP, the page asks for nothing but itself', async () => {
    const server = createServer((request, response) => {
        response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
        response.end(readFileSync(page_path));
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const url = `http://127.0.0.1:${server.address().port}/safe.html`;
    const requested = [];
    const { page, errors, close } = await open_safe(browser, { url });
    page.on('request', (request) => requested.push(request.url()));
    await page.reload();
    await page.waitForSelector('#status');
    assert.deepEqual(await screen_rows(page), start_screen);
    assert.deepEqual(requested.filter((address) => !address.startsWith('data:')), [url]);
    assert.deepEqual(errors, []);
    await close();
    server.close();
});

test('with scripts off, or without WebAssembly, the page says it cannot run', async () => {
    const context = await browser.newContext({ javaScriptEnabled: false });
    const no_script = await context.newPage();
    await no_script.goto(page_url);
    assert.match(await no_script.innerText('body'), /scripts are turned off/);
    await context.close();

    const without = await browser.newPage();
    await without.addInitScript(() => { delete globalThis.WebAssembly; });
    await without.goto(page_url);
    assert.match(await without.innerText('#cannot-run'), /WebAssembly/);
    assert.equal(await without.isVisible('#button'), false);
    await without.close();
});
