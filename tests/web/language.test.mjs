// The page in the browser's language, and its switch, which it remembers.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launch_browser } from './browser.mjs';
import { closed, dark, lit, open, digits_of, download_dump, drawn, enter_digits, now, open_safe, register, run_for,
    status, status_text } from './safe_page.mjs';
import { read_vcd } from './vcd.mjs';

let browser;
before(async () => { browser = await launch_browser(); });
after(async () => { await browser.close(); });

async function shown(page) {
    return page.evaluate(() => {
        const rows = [...document.querySelectorAll('#screen .row')].map((row) => row.textContent);
        return {
            heading: rows.at(-2),
            screen_lang: document.getElementById('screen').lang,
            captions: ['lamp-caption', 'lock-caption'].map((id) => document.getElementById(id).textContent),
            chosen: document.getElementById('language').value,
            offered: [...document.querySelectorAll('#language option')].map((option) => option.textContent),
        };
    });
}

const english = {
    heading: '   Lamp    Lock', screen_lang: 'en', captions: ['Lamp', 'Lock'], chosen: 'en',
    offered: ['English', '日本語'],
};
const japanese = {
    heading: '  ランプ    鍵', screen_lang: 'ja', captions: ['ランプ', '鍵'], chosen: 'ja',
    offered: ['English', '日本語'],
};

for (const [locale, expected, line] of [
    ['en-US', english, '    --     OPEN '],
    ['ja-JP', japanese, '    －    [ 開 ]'],
    ['fr-FR', english, '    --     OPEN '],
]) {
    test(`a browser in ${locale} gets the ${expected.chosen} panel`, async () => {
        const { page, errors, close } = await open_safe(browser, { locale });
        assert.deepEqual(await shown(page), expected);
        assert.equal(await status(page), line);
        assert.deepEqual(errors, []);
        await close();
    });
}

// Every word the page shows or says besides the panel's screen: its text,
// shown or hidden for now (the scenario's view, the notices), and what it
// gives a screen reader and a pointer's tooltip.
async function page_words(page) {
    return page.evaluate(() => {
        const words = [];
        const walker = document.createTreeWalker(document.getElementById('safe'), NodeFilter.SHOW_TEXT);
        for (let node; (node = walker.nextNode());) {
            if (node.parentElement.closest('#screen, #language, code')) continue;
            if (node.data.trim() !== '') words.push(node.data.trim());
        }
        for (const element of document.querySelectorAll('#safe [aria-label], #safe [title]')) {
            for (const name of ['aria-label', 'title']) {
                if (element.hasAttribute(name)) words.push(element.getAttribute(name));
            }
        }
        return words;
    });
}

const japanese_letters = /[\u3040-\u30ff\u4e00-\u9fff\uff00-\uffef]/;
// The names that stay as they are in Japanese: the program's and the keys'.
const kept_in_japanese = new Set(['safe', 'Tab', 'Enter', 'WebAssembly']);

for (const [locale, language] of [['ja-JP', 'ja'], ['en-US', 'en']]) {
    test(`a browser in ${locale} gets every word of the page in ${language}`, async () => {
        const { page, errors, close } = await open_safe(browser, { locale });
        const words = await page_words(page);
        assert.ok(words.length > 20, `${words.length} words`);
        for (const text of words) {
            if (language === 'en') {
                assert.doesNotMatch(text, japanese_letters, text);
            } else {
                const english = (text.match(/[A-Za-z]{3,}/g) ?? []).filter((word) => !kept_in_japanese.has(word));
                assert.deepEqual(english, [], text);
            }
        }
        assert.equal(await page.evaluate(() => document.documentElement.lang), language);
        assert.deepEqual(errors, []);
        await close();
    });
}

// Ctrl+C ends nothing in a page: its guide says how its button is pressed.
test('the page\'s English guide names the page\'s button and no Ctrl+C', async () => {
    const { page, errors, close } = await open_safe(browser, { locale: 'en-US' });
    const screen = await page.textContent('#screen');
    assert.match(screen, /The space bar, or the button above, is the button\./);
    assert.doesNotMatch(screen, /Ctrl/);
    assert.deepEqual(errors, []);
    await close();
});

// The lock, the code, the lamp and the dump are the safe's; the switch
// changes words only.
test('the switch changes the words in place, and the safe goes on as it was', async () => {
    const { page, errors, close } = await open_safe(browser, { locale: 'ja-JP' });
    await register(page, 703);
    await run_for(page, 2000);
    assert.equal(await status(page), status_text(dark, closed));
    const before = read_vcd(await download_dump(page));
    const announced = await page.textContent('#announcer');
    await page.evaluate(() => { window.not_reloaded = true; });

    await page.selectOption('#language', 'en');
    assert.equal(await page.evaluate(() => window.not_reloaded), true, 'the page was not loaded again');
    assert.deepEqual(await shown(page), english);
    assert.equal(await status(page), '    --    CLOSED');
    assert.match(await page.textContent('#screen'), /^\s*\*   How to use this safe   \*/);
    assert.deepEqual(await drawn(page), { lamp_lit: false, lock_closed: true, pressed: false });
    assert.equal(await page.textContent('#announcer'), announced, 'nothing announced: the lock did not move');
    assert.equal(await page.getAttribute('#lock', 'aria-label'), 'Lock: closed');
    const after = read_vcd(await download_dump(page));
    assert.deepEqual(after.wires, before.wires, 'the dump goes on with no change of its own');

    // The code registered before the switch opens the safe after it.
    await page.keyboard.down('Space');
    await run_for(page, 1200);
    assert.equal(await status(page), '    ON    CLOSED', 'the lamp lights for the press, in English');
    await page.keyboard.up('Space');
    await enter_digits(page, await now(page), digits_of(703));
    await run_for(page, 10);
    assert.equal(await status(page), '    ON     OPEN ');
    assert.equal(await page.textContent('#announcer'), 'Unlocked');

    // Back to Japanese while the safe is open and its lamp lit.
    const open_before = read_vcd(await download_dump(page));
    await page.selectOption('#language', 'ja');
    assert.equal(await status(page), status_text(lit, open));
    assert.deepEqual(await drawn(page), { lamp_lit: true, lock_closed: false, pressed: false });
    assert.deepEqual(read_vcd(await download_dump(page)).wires, open_before.wires);
    await page.selectOption('#language', 'en');

    await page.reload();
    await page.waitForSelector('#status');
    assert.deepEqual(await shown(page), english, 'kept across a reload');
    assert.deepEqual(errors, []);
    await close();
});
