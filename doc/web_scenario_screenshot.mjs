// Takes the picture of a scenario played in the page: the registration of
// 703 that the tests play (tests/scenarios/register.scenario), opened from a
// link, with one expectation moved half a second early so that the list
// shows an unmet line beside the met ones. In Debian's headless chromium, in
// its dark colours; it takes a few seconds. Needs the built page (cmake
// --workflow --preset web) and npm ci.
//
// Usage: node doc/web_scenario_screenshot.mjs [OUTPUT_PNG]
// (by default doc/web_scenario.png)

import { readFile } from 'node:fs/promises';
import { resolve } from 'node:path';
import { launch_browser, page_url } from '../tests/web/browser.mjs';

const out = resolve(process.argv[2] ?? new URL('web_scenario.png', import.meta.url).pathname);
const registration = await readFile(new URL('../tests/scenarios/register.scenario', import.meta.url), 'utf8');
const scenario = registration.replace('52.498 expect lock closed', '52.000 expect lock closed');
if (scenario === registration) throw new Error('register.scenario has no line to move');

const browser = await launch_browser();
const page = await browser.newPage({ colorScheme: 'dark', locale: 'ja-JP', viewport: { width: 900, height: 700 } });
const errors = [];
page.on('pageerror', (error) => errors.push(error.message));
await page.goto(`${page_url}#scenario=${encodeURIComponent(scenario)}`);
await page.waitForFunction(() => /^Played/.test(document.getElementById('verdict').textContent));
if (errors.length > 0) throw new Error(`the page said: ${errors.join('; ')}`);
await page.screenshot({ path: out, fullPage: true });
await browser.close();
console.log(`web_scenario_screenshot: wrote ${out}`);
