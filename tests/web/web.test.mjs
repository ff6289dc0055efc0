// The browser edition in headless Chromium, served from loopback: the canvas at every stop of a
// journey through the menus, an article and the poll equals the rasterizer's picture of the console
// after the same keys (the reader run on the scripted device by web_expected_frames); the vote file
// offered for download equals the file the rules give; a missing issue, the break, keys pressed
// before the program is ready, and the phone's layout.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { startBrowser, canvasPixels, siteDir, sourceDir, width, height } from './browser.mjs';

const expectedFramesTool = resolve(process.env.QUILLMERE_WEB_EXPECTED ||
  join(sourceDir, 'build/tests/web/web_expected_frames'));
const deadline = 10000;

// Each key of the reader's key table by its name: as the page's keyboard presses it and as the
// reader's key code.
const keys = Object.fromEntries(spawnSync(expectedFramesTool, ['--keys']).stdout.toString().trim().split('\n')
  .map((line) => line.split(' ')).map(([name, browser, code]) => [name, [browser, Number(code)]]));
const breakCode = -1;

// Typed characters as their code-page-437 bytes: ASCII as itself, and these.
const cp437 = { '\u00e9': 0x82, '\u2588': 0xdb, '\u00b7': 0xfa };
const byteOf = (c) => cp437[c] ?? c.charCodeAt(0);
const glyphOf = (byte) => Object.keys(cp437).find((c) => cp437[c] === byte) ?? String.fromCharCode(byte);

// The codes of a list of steps: key names, text in { text } typed character by character, or the
// break.
function codesOf(steps) {
  return steps.flatMap((step) => typeof step === 'string' ? [keys[step][1]]
    : step.break ? [breakCode] : [...step.text].map(byteOf));
}

async function pressAll(page, steps) {
  for (const step of steps) {
    if (typeof step === 'string') await page.keyboard.press(keys[step][0]);
    else if (step.break) {
      await page.keyboard.down('Control');
      await page.keyboard.press('KeyC');
      await page.keyboard.up('Control');
    } else await page.keyboard.type(step.text);
  }
}

// The reader on the scripted device after `codes`, in a directory of its own holding the sample
// issue unless `withIssue` is false: its four pictures (blink and cursor phases) and how it stands.
function expected(codes, withIssue = true) {
  const dir = mkdtempSync(join(tmpdir(), 'quillmere-expected-'));
  try {
    if (withIssue) copyFileSync(join(siteDir, 'qm1.dat'), join(dir, 'qm1.dat'));
    const run = spawnSync(expectedFramesTool, codes.map(String), { cwd: dir, maxBuffer: 1 << 24 });
    assert.equal(run.status, 0, `web_expected_frames failed: ${run.stderr}`);
    const size = width * height * 3;
    const pictures = [0, 1, 2, 3].map((i) => run.stdout.subarray(i * size, (i + 1) * size));
    const [outcome, hint] = run.stderr.toString().trim().split('\n');
    const hintBytes = Buffer.from(hint.replace(/^hint ?/, ''), 'hex');
    return { pictures, outcome, hint: [...hintBytes].map(glyphOf).join('') };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// Where two pictures first differ, as a cell and a pixel.
function firstDifference(a, b) {
  for (let i = 0; i < a.length; i += 3)
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) {
      const x = (i / 3) % width, y = Math.floor(i / 3 / width);
      return `pixel (${x}, ${y}) in cell (${Math.floor(x / 9) + 1}, ${Math.floor(y / 16) + 1})`;
    }
  return 'nowhere';
}

// Waits until the canvas shows one of `pictures` (it may be in any phase of blink and cursor).
async function expectCanvas(page, pictures, stop) {
  const end = Date.now() + deadline;
  let canvas;
  while (Date.now() < end) {
    canvas = await canvasPixels(page);
    if (pictures.some((p) => p.equals(canvas))) return;
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(r)));
  }
  assert.fail(`${stop}: the canvas never showed the console; it first differs at ${firstDifference(canvas, pictures[0])}`);
}

async function statusLine(page) {
  return page.$eval('#status', (e) => e.textContent);
}

async function waitForEnd(page) {
  await page.waitForFunction(() => window.quillmere.ended !== null, { timeout: deadline });
  return page.evaluate(() => window.quillmere.ended);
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
    const { pictures, outcome, hint } = expected(codes);
    assert.equal(outcome, 'waits', stop);
    await expectCanvas(page, pictures, stop);
    assert.equal(await page.$eval('#hint', (e) => e.textContent), hint, `${stop}: the key hint`);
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
  { name: 'Ctrl-C in the main menu', query: '', withIssue: true, steps: [{ break: true }], status: 255 },
];

for (const ending of endings) {
  test(ending.name, async () => {
    const page = await openPage(ending.query);
    await pressAll(page, ending.steps);
    assert.equal(await waitForEnd(page), ending.status);
    const { pictures, outcome } = expected(codesOf(ending.steps), ending.withIssue);
    assert.equal(outcome, `ended ${ending.status}`);
    await expectCanvas(page, pictures, ending.name);
    assert.equal(await statusLine(page), `The reader has ended (exit status ${ending.status}).`);
    await page.close();
  });
}

test('keys pressed before the program is ready are taken in order', async () => {
  let release;
  const held = new Promise((r) => { release = r; });
  const page = await openPage('', async (p) => {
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

// The canvas's size on the page for each window: a whole number of the screen's pixels for each of
// its own, as many as fit beside the lines under it, or the width of a screen narrower than it.
const layouts = [
  { name: 'a window for one', viewport: { width: 800, height: 600 }, size: [720, 400] },
  { name: 'a window for two', viewport: { width: 1600, height: 1000 }, size: [1440, 800] },
  { name: 'a window too low for two', viewport: { width: 1600, height: 820 }, size: [720, 400] },
  { name: 'a screen of two pixels a point', viewport: { width: 800, height: 700, deviceScaleFactor: 2 },
    size: [720, 400] },
  { name: 'a screen of one and a half pixels a point', viewport: { width: 1000, height: 700, deviceScaleFactor: 1.5 },
    size: [960, 533.3333] },
  { name: 'a phone', viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    size: [390, 217] },
];

test('the canvas at a whole-number scale that fits the window, crisp', async () => {
  const page = await session.browser.newPage();
  for (const layout of layouts) {
    await page.setViewport(layout.viewport);
    await page.goto(session.url);
    const box = await page.$eval('#screen', (c) => c.getBoundingClientRect().toJSON());
    assert.deepEqual([box.width, box.height].map((v) => Math.round(v * 100) / 100),
      layout.size.map((v) => Math.round(v * 100) / 100), layout.name);
    if (!layout.viewport.isMobile)
      assert.equal(await page.$eval('#screen', (c) => getComputedStyle(c).imageRendering), 'pixelated', layout.name);
  }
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
  // A phone's keyboard gives text without naming keys.
  for (const c of 'Zum') await page.keyboard.sendCharacter(c);
  await tap('Enter');
  await expectCanvas(page, expected(codesOf([...steps, { text: 'Zum' }, 'Enter'])).pictures, 'the handle typed');
  await page.close();
});
