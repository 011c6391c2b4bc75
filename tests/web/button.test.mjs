// The button, exactly as the page sees it: the lamp lit by a hold stays lit
// until the release and goes out at once, by key or by pointer; key repeats
// are not presses; a pointer slid off, a cancelled pointer, a lost focus and
// a hidden page all let go.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launch_browser } from './browser.mjs';
import { closed, dark, drawn, enter_digits, lit, open_safe, run_for, status,
    status_text } from './safe_page.mjs';

let browser;
before(async () => { browser = await launch_browser(); });
after(async () => { await browser.close(); });

const lamp_of = async (page) => (await status(page))[4];

async function button_centre(page) {
    const box = await page.locator('#button').boundingBox();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// Each way to hold the button, and the way it lets go.
const holds = [
    {
        name: 'the space bar',
        down: (page) => page.keyboard.down('Space'),
        up: (page) => page.keyboard.up('Space'),
    },
    {
        name: 'a pointer on the button',
        down: async (page) => {
            const centre = await button_centre(page);
            await page.mouse.move(centre.x, centre.y);
            await page.mouse.down();
        },
        up: (page) => page.mouse.up(),
    },
    {
        name: 'a pointer slid off the button before it lifts',
        down: async (page) => {
            const centre = await button_centre(page);
            await page.mouse.move(centre.x, centre.y);
            await page.mouse.down();
        },
        up: async (page) => {
            await page.mouse.move(5, 5, { steps: 4 });
            assert.equal(await lamp_of(page), lit, 'still held while the pointer is off the button');
            await page.mouse.up();
        },
    },
    {
        name: 'a pointer the browser cancels',
        down: async (page) => {
            const centre = await button_centre(page);
            await page.mouse.move(centre.x, centre.y);
            await page.mouse.down();
        },
        up: (page) => page.evaluate(() => {
            document.getElementById('button').dispatchEvent(
                new PointerEvent('pointercancel', { pointerId: 1, bubbles: true }));
        }),
    },
    {
        name: 'the space bar, when the window loses the focus',
        down: (page) => page.keyboard.down('Space'),
        up: (page) => page.evaluate(() => window.dispatchEvent(new Event('blur'))),
    },
];

for (const hold of holds) {
    test(`held by ${hold.name}, the lamp is lit until the release, and no longer`, async () => {
        const { page, errors, close } = await open_safe(browser);
        await hold.down(page);
        assert.equal((await drawn(page)).pressed, true, 'the button is drawn down');
        await run_for(page, 1000);
        assert.equal(await lamp_of(page), lit, 'the once-a-second look lights the lamp');
        // Far longer than any silence a terminal's inference would take for a
        // release.
        await run_for(page, 5000);
        assert.equal(await lamp_of(page), lit);
        await hold.up(page);
        // No time passes: the release itself puts the lamp out.
        assert.equal(await lamp_of(page), dark);
        assert.deepEqual(await drawn(page), { lamp_lit: false, lock_closed: false, pressed: false });
        assert.deepEqual(errors, []);
        await close();
    });
}

test('a page that is hidden lets go of the button, and says so when it is back', async () => {
    const { page, errors, close } = await open_safe(browser);
    await page.keyboard.down('Space');
    await run_for(page, 1000);
    assert.equal(await lamp_of(page), lit);
    const set_visibility = (state) => page.evaluate((state) => {
        Object.defineProperty(document, 'visibilityState', { value: state, configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
    }, state);
    await set_visibility('hidden');
    assert.equal(await lamp_of(page), dark);
    await set_visibility('visible');
    assert.equal(await page.isVisible('#notice'), true);
    await page.keyboard.up('Space');
    assert.deepEqual(errors, []);
    await close();
});

test('key repeats while the space bar is held are not presses', async () => {
    const { page, errors, close } = await open_safe(browser);
    const hold_with_repeats = async () => {
        await page.keyboard.down('Space');
        for (let i = 0; i < 12; ++i) {
            await run_for(page, 40);
            await page.keyboard.down('Space');  // a repeat: the key is down already
        }
        await page.keyboard.up('Space');
        await run_for(page, 100);
    };
    // The code 1: one press, its key repeating, in the units window; then the
    // same code tapped once to confirm. Were the repeats presses, the first
    // entry would have a digit of more than ten, and the safe would not lock.
    await page.keyboard.down('Space');
    await run_for(page, 1000);
    await page.keyboard.up('Space');
    const released = await page.evaluate(() => performance.now());
    await run_for(page, 3300);
    assert.equal(await lamp_of(page), lit, 'the units window is open');
    await hold_with_repeats();
    await enter_digits(page, released, [0, 0, 0]);
    await enter_digits(page, released + 24999 + 1000, [1, 0, 0]);
    await run_for(page, 10);
    assert.equal(await status(page), status_text(lit, closed));
    assert.deepEqual(errors, []);
    await close();
});
