// SPDX-License-Identifier: MIT
// The browser edition in headless Chromium, served from loopback: the canvas at every stop of a
// journey through the menus, an article and the poll equals the rasterizer's picture of the console
// after the same keys (the reader run on the scripted device by web_expected_frames); the vote file
// offered for download equals the file the rules give; a missing issue, the break, keys pressed
// before the program is ready, and the phone's layout.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startBrowser } from './browser.mjs';
import { expectedFramesTool, deadline, keys, byteOf, codesOf, pressAll, expected, expectCanvas, statusLine,
  waitForEnd } from './journey.mjs';

// The text layer holds the screen's rows as their glyphs, drawn in the same animation frame as the
// canvas; a menu's highlighted entry is its one selected option; and the accessibility tree reads
// the same text.
async function expectText(page, rows, targets, stop) {
  assert.deepEqual(await page.$$eval('#text .row', (all) => all.map((r) => r.textContent)), rows, `${stop}: the text layer`);
  const selected = await page.$$eval('#text [role=option][aria-selected=true]', (all) => all.map((o) => o.textContent));
  const entry = targets.count ? [[...rows[targets.firstRow + targets.selected - 2]]
    .slice(targets.column - 1, targets.column - 1 + targets.width).join('')] : [];
  assert.deepEqual(selected, entry, `${stop}: the selected entry`);
  const tree = await page.accessibility.snapshot({ root: await page.$('#text'), interestingOnly: false });
  // The tree's text, blanks aside (it may split a row where an entry stands), and its selected options.
  let text = '';
  const chosen = [];
  const walk = (node) => {
    if (node.name && (node.role === 'StaticText' || node.role === 'text')) text += node.name;
    if (node.role === 'option' && node.selected) chosen.push(node.name.trim());
    (node.children || []).forEach(walk);
  };
  walk(tree);
  // A menu's entries stand in the tree as the menu's options, apart from the rest of their rows.
  const bare = (t) => t.replace(/\s/g, '');
  const lines = rows.map((row, i) => {
    if (!targets.count || i + 1 < targets.firstRow || i + 1 >= targets.firstRow + targets.count) return row;
    const cells = [...row];
    cells.splice(targets.column - 1, targets.width);
    return cells.join('');
  });
  for (const row of lines.filter((r) => /[A-Za-z]{3}/.test(r)))
    assert.ok(bare(text).includes(bare(row)), `${stop}: the accessibility tree lacks the row "${row.trim()}"`);
  assert.deepEqual(chosen, entry.map((e) => e.trim()), `${stop}: the tree's selected entry`);
}

let session;
before(async () => { session = await startBrowser(); });
after(async () => { await session?.close(); });

async function openPage(query = '', setUp = async () => {}) {
  const page = await session.browser.newPage();
  await page.setViewport({ width: 800, height: 600 });
  await setUp(page);
  await page.goto(session.url + query);
  return page;
}

test('a journey through the menus, an article and the poll', async () => {
  const page = await openPage();
  const client = await page.createCDPSession();
  const downloads = mkdtempSync(join(tmpdir(), 'quillmere-downloads-'));
  await client.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  const journey = [
    { stop: 'the first screen', steps: [] },
    { stop: 'the highlight on Articles', steps: ['Down'] },
    { stop: 'the articles menu', steps: ['Enter'] },
    { stop: 'an article opened', steps: ['Down', 'Enter'] },
    { stop: 'a page down', steps: ['PgDn'] },
    { stop: 'the end of the article', steps: ['End'] },
    { stop: 'a line up', steps: ['Up'] },
    { stop: 'a page up', steps: ['PgUp'] },
    { stop: 'the top again', steps: ['Home'] },
    { stop: 'back in the articles menu', steps: ['Esc'] },
    { stop: 'back in the main menu', steps: ['Esc'] },
    { stop: 'the voting menu', steps: ['Down', 'Down', 'Enter'] },
    { stop: 'the vote form', steps: ['Down', 'Enter'] },
    { stop: 'a handle typed and corrected', steps: [{ text: 'zUx' }, 'Backspace', { text: 'm\u00e9' }, 'Enter'] },
    { stop: 'the pause prompt', steps: [{ text: 'yes' }, 'Enter', { text: '5 bucks' }, 'Enter'] },
    { stop: 'the voting menu after the vote', steps: ['Enter'] },
    { stop: 'the closing screen', steps: ['Esc', 'Esc'] },
  ];
  const codes = [];
  for (const { stop, steps } of journey) {
    await pressAll(page, steps);
    codes.push(...codesOf(steps));
    const { pictures, outcome, hint, rows, targets } = expected(codes);
    assert.equal(outcome, 'waits', stop);
    await expectCanvas(page, pictures, stop);
    assert.equal(await page.$eval('#hint', (e) => e.textContent), hint, `${stop}: the key hint`);
    await expectText(page, rows, targets, stop);
    // The field's cursor blinks: the canvas shows it, then not.
    if (stop === 'the vote form') {
      await expectCanvas(page, [pictures[0]], 'the cursor shown');
      await expectCanvas(page, [pictures[1]], 'the cursor hidden');
    }
  }

  // The vote file, as the page offers it and as its download arrives.
  const hex = (text) => Buffer.from([...text].map(byteOf)).toString('hex');
  const vote = spawnSync(expectedFramesTool, ['--vote', hex('zUm\u00e9'), hex('yes'), hex('5 bucks')]).stdout;
  assert.ok(await page.$eval('#vote', (a) => !a.hidden), 'the vote file is offered');
  assert.equal(await page.$eval('#vote', (a) => a.getAttribute('download')), 'qm-is2.vot');
  await page.click('#vote');
  const file = join(downloads, 'qm-is2.vot');
  const end = Date.now() + deadline;
  while (Date.now() < end && !readdirSync(downloads).includes('qm-is2.vot'))
    await new Promise((r) => setTimeout(r, 50));
  assert.deepEqual(readFileSync(file), vote);

  // The last key ends the reader; the closing screen stays and the line under it says so.
  const closing = expected(codes).pictures;
  await pressAll(page, ['Enter']);
  assert.equal(await waitForEnd(page), 0);
  // Whatever the end showed is on the canvas after the next animation frame.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await expectCanvas(page, closing, 'after the end');
  assert.equal(await statusLine(page), 'The reader has ended.');
  rmSync(downloads, { recursive: true, force: true });
  await page.close();
});

// The ways the reader ends early, each with the screen it leaves and its status.
const endings = [
  { name: 'no issue beside the page', query: '?issue=no-such-issue.dat', withIssue: false,
    steps: ['Down', 'Enter', 'Enter'], status: 2 },
  { name: 'an issue named on another site is not fetched', query: '?issue=http://example.invalid/qm1.dat',
    withIssue: false, steps: ['Down', 'Enter', 'Enter'], status: 2 },
  { name: 'the issue from a path of the same site', query: '?issue=/qm1.dat', withIssue: true,
    steps: ['Down', 'Enter', { break: true }], status: 255 },
  { name: 'Ctrl+Break in the main menu', query: '', withIssue: true, steps: [{ break: true }], status: 255 },
];

for (const ending of endings) {
  test(ending.name, async () => {
    const page = await openPage(ending.query);
    await pressAll(page, ending.steps);
    assert.equal(await waitForEnd(page), ending.status);
    const { pictures, outcome, rows, targets } = expected(codesOf(ending.steps), ending.withIssue);
    assert.equal(outcome, `ended ${ending.status}`);
    await expectCanvas(page, pictures, ending.name);
    await expectText(page, rows, targets, ending.name);
    assert.equal(await statusLine(page), `The reader has ended (exit status ${ending.status}).`);
    await page.close();
  });
}

test('keys pressed before the program is ready are taken in order', async () => {
  let release;
  const held = new Promise((r) => { release = r; });
  const page = await openPage('', async (p) => {
    // Requests the service worker would answer are held only where the page itself sends them.
    await p.setBypassServiceWorker(true);
    await p.setRequestInterception(true);
    p.on('request', async (request) => {
      if (request.url().endsWith('.wasm')) await held;
      request.continue();
    });
  });
  await page.waitForFunction(() => window.quillmere !== undefined);
  const steps = ['Down', 'Down', 'Enter', 'Down'];
  await pressAll(page, steps);
  assert.equal(await page.evaluate(() => window.quillmere.framesDrawn), 0, 'the program had not started');
  release();
  await expectCanvas(page, expected(codesOf(steps)).pictures, 'after the early keys');
  await page.close();
});

test('on a phone: the key buttons, and the keyboard for the vote form', async () => {
  const page = await session.browser.newPage();
  await page.emulate({
    viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    userAgent: 'Mozilla/5.0 (Linux; Android 14) Mobile',
  });
  await page.goto(session.url);
  const buttons = await page.$$eval('#keys button', (all) => all.map((b) => [b.textContent, b.offsetWidth > 0]));
  assert.deepEqual(buttons, ['Up', 'Down', 'PgUp', 'PgDn', 'Enter', 'Esc'].map((name) => [name, true]));

  const tap = async (name) => page.tap(`#keys button[data-key="${keys[name][0]}"]`);
  const steps = ['Down', 'Down', 'Down', 'Enter', 'Down', 'Enter'];
  for (const step of steps) await tap(step);
  await expectCanvas(page, expected(codesOf(steps)).pictures, 'the vote form through the buttons');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'typing', 'the field has the keyboard');
  // Put away, the keyboard comes back with a tap anywhere on the form.
  await page.evaluate(() => document.getElementById('typing').blur());
  await page.tap('#screen');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'typing', 'a tap raises the keyboard again');
  // A phone's keyboard gives text without naming keys.
  for (const c of 'Zum') await page.keyboard.sendCharacter(c);
  await tap('Enter');
  await expectCanvas(page, expected(codesOf([...steps, { text: 'Zum' }, 'Enter'])).pictures, 'the handle typed');
  await page.close();
});
