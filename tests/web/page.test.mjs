// SPDX-License-Identifier: MIT
// The page around the reader, in headless Chromium: the screen's fit to the room, what a screen
// reader is told and what axe-core finds, the browser's keys left to it, a composing keyboard, taps,
// clicks and the wheel, Back and Read again, the issue that cannot be loaded (missing, redirected off
// the site, endless, too large) and keys typed before the program has come.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startBrowser, siteDir } from './browser.mjs';
import { serve } from './static_server.mjs';
import { deadline, keys, codesOf, pressAll, expected, expectCanvas, waitForEnd } from './journey.mjs';

const axePath = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

// Requests to a second origin, which no issue's redirect may reach.
let elsewhere, elsewhereRequests = 0;
// The site, with routes that serve the issue the ways a server can go wrong.
let site;
let session;

const routes = {
  '/off-site': (request, response) => {
    response.writeHead(302, { Location: `${elsewhere.url}qm1.dat` }).end();
  },
  '/on-site': (request, response) => {
    response.writeHead(302, { Location: '/qm1.dat' }).end();
  },
  '/endless': (request, response) => {
    response.writeHead(200, { 'Content-Type': 'application/octet-stream' });
    const timer = setInterval(() => response.write('x'), 50);
    response.on('close', () => clearInterval(timer));
  },
  '/huge': (request, response) => {
    // Chunked, with no length to refuse it by in advance.
    response.writeHead(200, { 'Content-Type': 'application/octet-stream' });
    const chunk = Buffer.alloc(64 * 1024, 0x41);
    let sent = 0;
    const more = () => {
      while (sent < 4 * 1024 * 1024) {
        sent += chunk.length;
        if (!response.write(chunk)) { response.once('drain', more); return; }
      }
      response.end();
    };
    response.on('error', () => {});
    more();
  },
};

before(async () => {
  session = await startBrowser();
  elsewhere = await new Promise((resolve) => {
    const server = createServer((request, response) => {
      ++elsewhereRequests;
      response.writeHead(200, { 'Access-Control-Allow-Origin': '*' }).end('stolen');
    });
    server.listen(0, '127.0.0.1', () => {
      server.url = `http://127.0.0.1:${server.address().port}/`;
      resolve(server);
    });
  });
  site = await serve(siteDir, 0, routes);
});
after(async () => {
  await session?.close();
  await new Promise((done) => elsewhere.close(done));
  site.closeAllConnections();
  await new Promise((done) => site.close(done));
});

async function openPage(query = '', { viewport = { width: 1000, height: 700 }, setUp = async () => {} } = {}) {
  const page = await session.browser.newPage();
  await page.setViewport(viewport);
  await setUp(page);
  await page.goto(site.url + query);
  await page.waitForFunction(() => window.quillmere && window.quillmere.framesDrawn > 0, { timeout: deadline });
  return page;
}

// The canvas's size for each window: a whole number of device pixels a pixel of its own where that
// fills most of the room, else as large as fits; within the window; on a phone on its side as high as
// the window, the buttons beside it.
const rooms = [
  { name: 'a desktop', viewport: { width: 1920, height: 1080 }, whole: true },
  { name: 'a laptop at 125%', viewport: { width: 1536, height: 730, deviceScaleFactor: 1.25 } },
  { name: 'a small window', viewport: { width: 800, height: 600 }, whole: true },
  { name: 'a phone upright', viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true } },
  { name: 'a phone on its side', side: true,
    viewport: { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true } },
  { name: 'a desktop zoomed to 150%', viewport: { width: 1280, height: 720, deviceScaleFactor: 1.5 } },
];

test('the screen fills the room, at a whole-number scale where that fills most of it', async () => {
  for (const room of rooms) {
    const page = await openPage('', { viewport: room.viewport });
    const got = await page.evaluate(() => {
      const box = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
      return { canvas: box('screen'), lines: box('lines'), keys: box('keys'),
        keysShown: getComputedStyle(document.getElementById('keys')).display !== 'none',
        rendering: getComputedStyle(document.getElementById('screen')).imageRendering,
        scrollable: document.documentElement.scrollWidth > document.documentElement.clientWidth };
    });
    const { width, height, deviceScaleFactor: ratio = 1 } = room.viewport;
    const { canvas } = got;
    assert.ok(canvas.right <= width + 0.5 && canvas.bottom <= height + 0.5, `${room.name}: the screen is in the window`);
    assert.ok(!got.scrollable, `${room.name}: no sideways scrolling`);
    assert.equal(got.rendering, 'pixelated', room.name);
    if (room.side) {
      assert.ok(canvas.height >= 0.95 * height, `${room.name}: the screen takes the height (${canvas.height})`);
      assert.ok(got.keysShown && got.keys.left >= canvas.right - 0.5, `${room.name}: the buttons beside the screen`);
      continue;
    }
    const under = got.lines.height + (got.keysShown ? got.keys.height : 0);
    const share = Math.max(canvas.width / width, canvas.height / (height - under));
    assert.ok(share >= 0.75, `${room.name}: the screen fills ${share.toFixed(2)} of the room`);
    assert.ok(canvas.bottom + under <= height + 1, `${room.name}: the lines under it are in the window`);
    const devicePixels = canvas.width * ratio;
    if (room.whole)
      assert.ok(Math.abs(devicePixels / 720 - Math.round(devicePixels / 720)) < 1e-6,
        `${room.name}: ${devicePixels} device pixels wide is no whole-number scale`);
    await page.close();
  }
});

test('a screen reader is told the newly highlighted entry and an article\'s new lines', async () => {
  const page = await openPage();
  const news = () => page.$eval('#news', (e) => e.textContent);
  const settle = async (steps) => {
    await pressAll(page, steps);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  };
  await settle(['Down']);
  assert.equal(await news(), 'Articles!');
  const opened = ['Down', 'Enter', 'Down', 'Enter'];
  await settle(['Enter', 'Down', 'Enter']);
  await expectCanvas(page, expected(codesOf(opened)).pictures, 'the article');
  const before = expected(codesOf(opened)).rows;
  await settle(['Down']);
  await expectCanvas(page, expected(codesOf([...opened, 'Down'])).pictures, 'a line down');
  const after = expected(codesOf([...opened, 'Down'])).rows;
  const fresh = after.filter((row) => !before.includes(row) && /[A-Za-z0-9]/.test(row)).map((r) => r.trim());
  assert.ok(fresh.length >= 1 && fresh.length <= 2, `one line came in: ${JSON.stringify(fresh)}`);
  assert.equal(await news(), fresh.join('\n'));
  await page.close();
});

test('axe-core finds no serious or critical fault', async () => {
  const page = await openPage();
  const stops = [
    { stop: 'the main menu', steps: [] },
    { stop: 'an article', steps: ['Down', 'Enter', 'Down', 'Enter'] },
    { stop: 'the vote form', steps: ['Esc', 'Esc', 'Down', 'Down', 'Enter', 'Down', 'Enter'] },
  ];
  await page.addScriptTag({ path: axePath });
  const codes = [];
  for (const { stop, steps } of stops) {
    await pressAll(page, steps);
    codes.push(...steps);
    await expectCanvas(page, expected(codesOf(codes)).pictures, stop);
    const found = await page.evaluate(async () => {
      const result = await window.axe.run(document, { resultTypes: ['violations'] });
      return result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
        .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
    });
    assert.deepEqual(found, [], stop);
    const fieldInTree = await page.evaluate(() => !document.getElementById('typing').hidden);
    assert.equal(fieldInTree, stop === 'the vote form', `${stop}: the answer field in the page only while it waits`);
  }
  await page.close();
});

// Each key as puppeteer presses it: the modifiers held, the key.
async function chord(page, mods, key) {
  for (const m of mods) await page.keyboard.down(m);
  await page.keyboard.press(key);
  for (const m of [...mods].reverse()) await page.keyboard.up(m);
}

test('the browser\'s keys reach the browser; the reader\'s keys are taken', async () => {
  const page = await openPage();
  // Whether the page kept each keydown from the browser, seen after every handler of the page.
  await page.evaluate(() => {
    window.prevented = [];
    window.addEventListener('keydown', (e) => window.prevented.push([e.key, e.defaultPrevented]));
  });
  const browsers = [
    [['Control'], 'KeyC'], [['Control'], 'KeyL'], [['Control'], 'KeyF'], [['Control'], 'KeyP'],
    [['Control'], 'KeyS'], [['Control'], 'KeyD'], [['Control', 'Shift'], 'KeyI'], [['Meta'], 'KeyC'],
    [[], 'F5'], [[], 'F11'], [[], 'F12'], [['Alt'], 'ArrowLeft'], [['Alt'], 'ArrowRight'],
    [['Control'], 'PageDown'], [[], 'Tab'], [['Shift'], 'Tab'],
  ];
  for (const [mods, key] of browsers) await chord(page, mods, key);
  const browserSeen = await page.evaluate(() => window.prevented.splice(0));
  assert.deepEqual(browserSeen.filter(([, p]) => p).map(([k]) => k), [], 'no browser key is kept from the browser');
  assert.equal(browserSeen.length, browsers.length + browsers.flatMap(([m]) => m).length);
  assert.equal(await page.evaluate(() => window.quillmere.ended), null, 'Ctrl+C did not end the reader');
  // Tab moved the browser's focus, off the page's body and back.
  await page.evaluate(() => document.body.focus());
  await page.keyboard.press('Tab');
  assert.notEqual(await page.evaluate(() => document.activeElement.tagName), 'BODY', 'Tab moves the focus');
  await page.evaluate(() => window.prevented.splice(0));

  const readers = [[[], 'ArrowDown'], [[], 'ArrowUp'], [[], 'PageDown'], [[], 'Home'], [[], 'F1'],
    [['Alt'], 'KeyX'], [[], 'KeyZ']];
  for (const [mods, key] of readers) await chord(page, mods, key);
  const readerSeen = (await page.evaluate(() => window.prevented.splice(0))).filter(([k]) => k !== 'Alt');
  assert.deepEqual(readerSeen.map(([, p]) => p), readers.map(() => true), JSON.stringify(readerSeen));
  // The reader took them: it is in the main menu still (the keys move or do nothing there).
  await expectCanvas(page, expected(codesOf(['Down', 'Up', 'PgDn', 'Home']).concat([0x13b, 0x12d, 'z'.charCodeAt(0)])).pictures,
    'after the reader\'s keys');

  // Ctrl+Break is the break.
  await chord(page, ['Control'], 'Pause');
  assert.equal(await waitForEnd(page), 255);
  await page.close();
});

test('a composing keyboard\'s text arrives once, as committed', async () => {
  const steps = ['Down', 'Down', 'Down', 'Enter', 'Down', 'Enter'];
  const page = await openPage();
  await pressAll(page, steps);
  await expectCanvas(page, expected(codesOf(steps)).pictures, 'the vote form');
  const client = await page.createCDPSession();
  for (const text of ['h', 'he', 'hel'])
    await client.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
  await client.send('Input.insertText', { text: 'hel' });
  await expectCanvas(page, expected(codesOf([...steps, { text: 'hel' }])).pictures, 'the handle composed');
  await page.close();
});

test('a click or tap on an entry opens it; the wheel and a swipe scroll an article', async () => {
  // Where the cell (column, row) stands on the page.
  const cellCentre = (page, column, row) => page.$eval('#screen', (c, column, row) => {
    const box = c.getBoundingClientRect();
    return [box.left + (column - 0.5) * box.width / 80, box.top + (row - 0.5) * box.height / 25];
  }, column, row);

  const page = await openPage();
  // "    Voting!    ", the fourth entry from row 9.
  await page.mouse.click(...await cellCentre(page, 60, 12));
  await expectCanvas(page, expected(codesOf(['Down', 'Down', 'Down', 'Enter'])).pictures, 'the voting menu clicked');
  // A click beside the entries does nothing.
  await page.mouse.click(...await cellCentre(page, 20, 12));
  await pressAll(page, ['Esc']);
  await expectCanvas(page, expected(codesOf(['Down', 'Down', 'Down', 'Enter', 'Esc'])).pictures, 'back from the voting menu');
  // The articles menu, then its second entry.
  await page.mouse.click(...await cellCentre(page, 56, 10));
  await page.mouse.click(...await cellCentre(page, 70, 10));
  const opened = codesOf(['Up', 'Up', 'Enter', 'Down', 'Enter']);
  await expectCanvas(page, expected(codesOf(['Down', 'Down', 'Down', 'Enter', 'Esc'])
    .concat(opened)).pictures, 'an article clicked');
  const sofar = codesOf(['Down', 'Down', 'Down', 'Enter', 'Esc']).concat(opened);
  const rowHeight = await page.$eval('#screen', (c) => c.getBoundingClientRect().height / 25);
  await page.mouse.move(...await cellCentre(page, 40, 15));
  await page.mouse.wheel({ deltaY: rowHeight * 3 });
  await expectCanvas(page, expected(sofar.concat(codesOf(['Down', 'Down', 'Down']))).pictures, 'three rows down by the wheel');
  await page.close();

  // On a phone: a tap on an entry, and a swipe up in the article.
  const phone = await openPage('', { viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true } });
  await phone.touchscreen.tap(...await cellCentre(phone, 60, 10));
  await phone.touchscreen.tap(...await cellCentre(phone, 60, 10));
  const tapped = codesOf(['Down', 'Enter', 'Down', 'Enter']);
  await expectCanvas(phone, expected(tapped).pictures, 'an article tapped');
  const phoneRow = await phone.$eval('#screen', (c) => c.getBoundingClientRect().height / 25);
  const [x, y] = await cellCentre(phone, 40, 20);
  await phone.touchscreen.touchStart(x, y);
  await phone.touchscreen.touchMove(x, y - phoneRow * 2.5);
  await phone.touchscreen.touchEnd();
  await expectCanvas(phone, expected(tapped.concat(codesOf(['Down', 'Down']))).pictures, 'two rows down by a swipe');
  await phone.close();
});

test('Back while reading is Esc; after the end, Read again starts afresh', async () => {
  const page = await openPage();
  const opened = ['Down', 'Enter', 'Down', 'Enter'];
  await pressAll(page, opened);
  await expectCanvas(page, expected(codesOf(opened)).pictures, 'the article');
  await page.evaluate(() => history.back());
  await expectCanvas(page, expected(codesOf([...opened, 'Esc'])).pictures, 'Back closed the article');
  await page.evaluate(() => history.back());
  await expectCanvas(page, expected(codesOf([...opened, 'Esc', 'Esc'])).pictures, 'Back again left the menu');
  assert.equal(new URL(page.url()).origin, new URL(site.url).origin, 'the page is still the reader');

  await pressAll(page, ['Esc', 'Enter']);
  assert.equal(await waitForEnd(page), 0);
  assert.equal(await page.$eval('#again', (b) => !b.hidden), true, 'Read again is offered');
  assert.equal(await page.$eval('#keys', (k) => getComputedStyle(k).display), 'none', 'no dead buttons');
  await Promise.all([page.waitForNavigation(), page.click('#again')]);
  await page.waitForFunction(() => window.quillmere.framesDrawn > 0, { timeout: deadline });
  await expectCanvas(page, expected([]).pictures, 'the reader afresh');
  assert.equal(await page.evaluate(() => window.quillmere.ended), null);
  await page.close();
});

// An issue that cannot be loaded is said on the page before any key, and the reader then behaves as
// the terminal one does without the file.
const failures = [
  { name: 'a missing issue', query: '?issue=no-such-issue.dat', says: /answered 404/ },
  { name: 'an issue redirected to another site', query: '?issue=/off-site', says: /led off this site/ },
  { name: 'an endless issue', query: '?issue=/endless', says: /did not arrive within 2 seconds/ },
  { name: 'an issue past the size limit', query: '?issue=/huge', says: /larger than 1 MiB/ },
];

for (const failure of failures) {
  test(failure.name, async () => {
    const requestsBefore = elsewhereRequests;
    const page = await openPage(failure.query, {
      setUp: (p) => p.evaluateOnNewDocument(() => { window.quillmereIssueLimits = { ms: 2000, bytes: 1024 * 1024 }; }),
    });
    await page.waitForFunction(() => document.getElementById('problem').textContent !== '', { timeout: deadline });
    const said = await page.$eval('#problem', (e) => e.textContent);
    assert.match(said, failure.says);
    assert.match(said, /^The issue \S+ could not be loaded: .*an article cannot be opened/);
    assert.equal(elsewhereRequests, requestsBefore, 'no request reached another site');
    const steps = ['Down', 'Enter', 'Enter'];
    await pressAll(page, steps);
    assert.equal(await waitForEnd(page), 2);
    await expectCanvas(page, expected(codesOf(steps), false).pictures, `${failure.name}: the end`);
    await page.close();
  });
}

// The sample issue comes through the page's preload, a request that follows a redirect wherever it
// leads; what it brings from another site (which allows any origin to read it) is refused all the same.
test('the sample issue redirected by its own site to another is refused', async () => {
  const redirecting = await serve(siteDir, 0, {
    '/qm1.dat': (request, response) => {
      response.writeHead(302, { Location: `${elsewhere.url}qm1.dat` }).end();
    },
  });
  try {
    const page = await session.browser.newPage();
    await page.goto(redirecting.url);
    await page.waitForFunction(() => document.getElementById('problem').textContent !== '', { timeout: deadline });
    assert.match(await page.$eval('#problem', (e) => e.textContent),
      /^The issue qm1\.dat could not be loaded: the connection failed, or led off this site/);
    const steps = ['Down', 'Enter', 'Enter'];
    await pressAll(page, steps);
    assert.equal(await waitForEnd(page), 2);
    await expectCanvas(page, expected(codesOf(steps), false).pictures, 'the end, without the issue');
    await page.close();
  } finally {
    redirecting.closeAllConnections();
    await new Promise((done) => redirecting.close(done));
  }
});

test('an issue redirected within the site is read', async () => {
  const page = await openPage('?issue=/on-site');
  const steps = ['Down', 'Enter', 'Enter'];
  await pressAll(page, steps);
  await expectCanvas(page, expected(codesOf(steps)).pictures, 'the article');
  assert.equal(await page.$eval('#problem', (e) => e.textContent), '');
  await page.close();
});

test('keys typed before the program\'s script has come are kept; a loading line shows meanwhile', async () => {
  let release;
  const held = new Promise((r) => { release = r; });
  const page = await session.browser.newPage();
  await page.setViewport({ width: 1000, height: 700 });
  // Requests the service worker would answer are held only where the page itself sends them.
  await page.setBypassServiceWorker(true);
  await page.setRequestInterception(true);
  page.on('request', async (request) => {
    if (request.url().endsWith('quillmere.js')) await held;
    request.continue();
  });
  // The page's own load waits for the program's script, which is held.
  const going = page.goto(site.url);
  await page.waitForFunction(() => window.quillmereEarlyKeys !== undefined && document.getElementById('loading'));
  assert.equal(await page.$eval('#loading', (e) => !e.hidden && e.textContent), 'Loading the reader and the issue\u2026');
  // Shown, not only in the page, while the program is slow to come.
  await page.waitForFunction(() => document.getElementById('loading').checkVisibility(), { timeout: deadline });
  await page.evaluate(() => {
    window.prevented = [];
    window.addEventListener('keydown', (e) => window.prevented.push(e.defaultPrevented));
  });
  const steps = ['Down', 'Enter', 'Down'];
  await pressAll(page, steps);
  await chord(page, ['Control'], 'KeyL');
  assert.deepEqual(await page.evaluate(() => window.prevented), [true, true, true, false, false],
    'the reader\'s keys kept, Ctrl+L left to the browser');
  release();
  await going;
  await expectCanvas(page, expected(codesOf(steps)).pictures, 'after the early keys');
  assert.equal(await page.$eval('#loading', (e) => e.hidden), true, 'the loading line is gone');
  await page.close();
});

test('the page says what it is; once visited it reads offline and can be installed', async () => {
  // A site of its own, stopped for the second visit, with an issue the page's files do not name.
  const issueBytes = readFileSync(join(siteDir, 'qm1.dat'));
  const own = await serve(siteDir, 0, {
    '/another-issue.dat': (request, response) => response.writeHead(200).end(issueBytes),
  });
  const page = await session.browser.newPage();
  await page.setViewport({ width: 1000, height: 700 });
  await page.goto(`${own.url}?issue=/another-issue.dat`);
  await page.waitForFunction(() => window.quillmere.framesDrawn > 0, { timeout: deadline });

  const said = await page.evaluate(async () => {
    const attr = (selector, name) => document.querySelector(selector)?.getAttribute(name) ?? null;
    const source = await (await fetch('index.html')).text();
    const kinds = {};
    for (const href of [attr('link[rel=icon]', 'href'), attr('meta[property="og:image"]', 'content'), 'terminal.html']) {
      const r = await fetch(href);
      kinds[href] = `${r.status} ${r.headers.get('Content-Type')}`;
    }
    return {
      title: document.title, description: attr('meta[name=description]', 'content'),
      heading: document.querySelector('h1')?.textContent, kinds,
      noscript: new DOMParser().parseFromString(source, 'text/html').querySelector('noscript')?.textContent ?? '',
      credit: [...document.querySelectorAll('a')].map((a) => a.href),
    };
  });
  assert.match(said.title, /Quillmere, issue 1/);
  assert.match(said.description, /Quillmere issue 1/);
  assert.match(said.heading, /Quillmere/);
  assert.match(said.noscript, /needs JavaScript/);
  assert.ok(said.credit.includes('https://creativecommons.org/licenses/by-sa/4.0/'), 'the font\'s licence');
  assert.ok(said.credit.includes(new URL('terminal.html', own.url).href), 'a link to the terminal edition');
  assert.deepEqual(Object.values(said.kinds), ['200 image/png', '200 image/png', '200 text/html; charset=utf-8'],
    JSON.stringify(said.kinds));

  const client = await page.createCDPSession();
  const manifest = await client.send('Page.getAppManifest');
  assert.deepEqual(manifest.errors, [], 'the manifest reads cleanly');
  const { installabilityErrors } = await client.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, [], 'the page can be installed');

  // The service worker has the page's files, and the page has put the issue beside them.
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForFunction(async () => {
    const cache = await caches.open('quillmere-v1');
    return (await cache.keys()).length >= 9 &&
      (await cache.match(new URL('/another-issue.dat', location.href).href)) !== undefined;
  }, { timeout: deadline, polling: 100 });

  own.closeAllConnections();
  await new Promise((done) => own.close(done));
  await page.reload();
  await page.waitForFunction(() => window.quillmere.framesDrawn > 0, { timeout: deadline });
  const steps = ['Down', 'Enter', 'Down', 'Enter'];
  await pressAll(page, steps);
  await expectCanvas(page, expected(codesOf(steps)).pictures, 'an article read offline');
  assert.equal(await page.$eval('#problem', (e) => e.textContent), '');
  await page.close();
});

test('in another site\'s frame the page fits the frame, and Tab leaves it', async () => {
  const host = await new Promise((resolve) => {
    const server = createServer((request, response) => {
      response.writeHead(200, { 'Content-Type': 'text/html' }).end(`<!doctype html><title>host</title>
<a id="before" href="#b">before</a><iframe id="frame" src="${site.url}" width="800" height="500"></iframe><a id="after" href="#a">after</a>`);
    });
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
  try {
    const page = await session.browser.newPage();
    await page.setViewport({ width: 1000, height: 700 });
    await page.goto(`http://127.0.0.1:${host.address().port}/`);
    const frame = await (await page.$('#frame')).contentFrame();
    await frame.waitForFunction(() => window.quillmere && window.quillmere.framesDrawn > 0, { timeout: deadline });
    const fits = await frame.evaluate(() => {
      const root = document.documentElement;
      const box = document.getElementById('screen').getBoundingClientRect();
      return { scrolls: root.scrollHeight > root.clientHeight || root.scrollWidth > root.clientWidth,
        share: Math.max(box.width / root.clientWidth, box.height / root.clientHeight) };
    });
    assert.equal(fits.scrolls, false, 'no scrollbars in the frame');
    assert.match(await frame.$eval('#credit', (e) => e.offsetHeight > 0 && e.textContent), /Attribution-ShareAlike/,
      'the font\'s credit in the frame');
    assert.ok(fits.share >= 0.75, `the screen fills ${fits.share.toFixed(2)} of the frame`);

    // The reader has the keys while the frame has the focus, and Tab takes the focus on, out of it.
    await frame.click('#text');
    await page.keyboard.press('ArrowDown');
    await expectCanvas(frame, expected(codesOf(['Down'])).pictures, 'Down in the frame');
    for (let i = 0; i < 3 && await page.evaluate(() => document.activeElement.id) === 'frame'; ++i)
      await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'after', 'Tab left the frame');
    await page.close();
  } finally {
    host.closeAllConnections();
    await new Promise((done) => host.close(done));
  }
});
