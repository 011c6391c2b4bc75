// Takes the web page's picture (doc/web.md): the safe in Debian's headless
// chromium, in its dark colours, with the lamp lit and the lock closed while
// an unlock is entered, and the waveform strip showing the registration that
// locked it.
//
// It registers the code 1 and starts an unlock, in time it moves on by hand,
// so it takes a few seconds. Needs the built page (cmake --workflow --preset
// web), npm ci, and for the Japanese text a CJK font (Debian:
// fonts-noto-cjk).
//
// Usage: node doc/web_screenshot.mjs [OUTPUT_PNG] (by default doc/web.png)

import { resolve } from 'node:path';
import { launch_browser } from '../tests/web/browser.mjs';
import { digit_windows_ms, lit, open_safe, register, run_for, run_until, start_entry, status,
    tap } from '../tests/web/safe_page.mjs';

const out = resolve(process.argv[2] ?? new URL('web.png', import.meta.url).pathname);

const browser = await launch_browser();
const { page, errors } = await open_safe(browser);
await page.emulateMedia({ colorScheme: 'dark' });
await page.setViewportSize({ width: 900, height: 700 });

await register(page, 1);
await run_for(page, 2500);
const released = await start_entry(page);
await run_until(page, released + digit_windows_ms[0] + 400);
await tap(page);
await run_for(page, 600);
if ((await status(page))[4] !== lit) throw new Error('the lamp is not lit in the unlock\'s first window');
if (errors.length > 0) throw new Error(`the page said: ${errors.join('; ')}`);
// The focus ring belongs to the keyboard's user, not to the picture.
await page.evaluate(() => document.activeElement.blur());
await page.screenshot({ path: out, fullPage: true });
await browser.close();
console.log(`web_screenshot: wrote ${out}`);
