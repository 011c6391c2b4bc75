// Debian's chromium, headless, driven by playwright-core, and the page
// opened in it: what every test of the page and its benchmark start from.

import { chromium } from 'playwright-core';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

export const page_path = resolve(process.env.SAFE_PAGE ?? 'build-web/safe.html');
export const page_url = pathToFileURL(page_path).href;

// The machine reaches no host but its package registries: chromium is told
// not to try, and never to look for updates or sign-ins.
const quiet_flags = [
    '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

// Playwright gives each launch a fresh, empty profile of its own and removes
// it on close, so no run sees another's state.
export function launch_browser() {
    return chromium.launch({
        executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
        headless: true,
        args: quiet_flags,
    });
}
