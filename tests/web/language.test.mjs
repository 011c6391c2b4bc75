// The page in the browser's language, and its switch, which it remembers.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launch_browser } from './browser.mjs';
import { open_safe, status } from './safe_page.mjs';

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

test('the switch starts the safe afresh in the language chosen, and the page keeps it', async () => {
    const { page, errors, close } = await open_safe(browser, { locale: 'ja-JP' });
    assert.equal((await shown(page)).chosen, 'ja');
    await Promise.all([page.waitForEvent('load'), page.selectOption('#language', 'en')]);
    await page.waitForSelector('#status');
    assert.deepEqual(await shown(page), english);
    await page.reload();
    await page.waitForSelector('#status');
    assert.deepEqual(await shown(page), english, 'kept across a reload');
    assert.deepEqual(errors, []);
    await close();
});
