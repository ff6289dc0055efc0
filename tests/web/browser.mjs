// SPDX-License-Identifier: MIT
// What the browser tests and the benchmark share: Debian's Chromium started headless through
// puppeteer-core (which downloads nothing), the built page served from loopback, and the canvas
// read back as RGB.
import { mkdtempSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join, resolve } from 'node:path';
import puppeteer from 'puppeteer-core';
import { serve } from './static_server.mjs';

export const sourceDir = resolve(import.meta.dirname, '../..');
export const siteDir = resolve(process.env.QUILLMERE_WEB_SITE || join(sourceDir, 'build-web/site'));

// The browser: QUILLMERE_CHROMIUM, or the first Chromium on PATH.
export function findChromium() {
  if (process.env.QUILLMERE_CHROMIUM) return process.env.QUILLMERE_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(delimiter))
    for (const name of ['chromium', 'chromium-browser'])
      if (dir && existsSync(join(dir, name))) return join(dir, name);
  throw new Error('No Chromium on PATH; scripts/setup installs Debian\'s, or set QUILLMERE_CHROMIUM');
}

// Chromium on a fresh empty profile, and the site on a loopback port. close() ends both.
export async function startBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'quillmere-chromium-'));
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  // Chromium's sandbox cannot start as root.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: findChromium(), headless: true, userDataDir: profile, args,
  });
  const server = await serve(siteDir);
  return {
    browser,
    url: server.url,
    async close() {
      await browser.close();
      await new Promise((done) => server.close(done));
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

export const width = 720, height = 400;

// The canvas's pixels as 720x400 RGB.
export async function canvasPixels(page) {
  const base64 = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 4)
      text += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
    return btoa(text);
  });
  return Buffer.from(base64, 'base64');
}
