// SPDX-License-Identifier: MIT
// What the browser tests share beyond the browser: the reader's keys as the page presses them and
// as its key codes, the reader on the scripted device after the same keys (its pictures, text, hint
// and pointer targets), and waits on the canvas and the end.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { canvasPixels, siteDir, sourceDir, width, height } from './browser.mjs';

export const expectedFramesTool = resolve(process.env.QUILLMERE_WEB_EXPECTED ||
  join(sourceDir, 'build/tests/web/web_expected_frames'));
export const deadline = 10000;

// Each key of the reader's key table by its name: as the page's keyboard presses it and as the
// reader's key code.
export const keys = Object.fromEntries(spawnSync(expectedFramesTool, ['--keys']).stdout.toString().trim().split('\n')
  .map((line) => line.split(' ')).map(([name, browser, code]) => [name, [browser, Number(code)]]));
const breakCode = -1;

// Typed characters as their code-page-437 bytes: ASCII as itself, and these.
const cp437 = { '\u00e9': 0x82, '\u2588': 0xdb, '\u00b7': 0xfa };
export const byteOf = (c) => cp437[c] ?? c.charCodeAt(0);
const glyphOf = (byte) => Object.keys(cp437).find((c) => cp437[c] === byte) ?? String.fromCharCode(byte);

// The codes of a list of steps: key names, text in { text } typed character by character, or the
// break.
export function codesOf(steps) {
  return steps.flatMap((step) => typeof step === 'string' ? [keys[step][1]]
    : step.break ? [breakCode] : [...step.text].map(byteOf));
}

export async function pressAll(page, steps) {
  for (const step of steps) {
    if (typeof step === 'string') await page.keyboard.press(keys[step][0]);
    else if (step.break) {
      await page.keyboard.down('Control');
      await page.keyboard.press('Pause');
      await page.keyboard.up('Control');
    } else await page.keyboard.type(step.text);
  }
}

// The reader on the scripted device after `codes`, in a directory of its own holding the sample
// issue unless `withIssue` is false: its four pictures (blink and cursor phases) and how it stands.
export function expected(codes, withIssue = true) {
  const dir = mkdtempSync(join(tmpdir(), 'quillmere-expected-'));
  try {
    if (withIssue) copyFileSync(join(siteDir, 'qm1.dat'), join(dir, 'qm1.dat'));
    const run = spawnSync(expectedFramesTool, codes.map(String), { cwd: dir, maxBuffer: 1 << 24 });
    assert.equal(run.status, 0, `web_expected_frames failed: ${run.stderr}`);
    const size = width * height * 3;
    const pictures = [0, 1, 2, 3].map((i) => run.stdout.subarray(i * size, (i + 1) * size));
    const [outcome, hint, ...rest] = run.stderr.toString().replace(/\n$/, '').split('\n');
    const hintBytes = Buffer.from(hint.replace(/^hint ?/, ''), 'hex');
    const rows = rest.filter((l) => l.startsWith('row ')).map((l) => l.slice(4));
    const [column, firstRow, entryWidth, count, selected, scrolls] =
      rest.find((l) => l.startsWith('targets ')).split(' ').slice(1).map(Number);
    return { pictures, outcome, hint: [...hintBytes].map(glyphOf).join(''), rows,
      targets: { column, firstRow, width: entryWidth, count, selected, scrolls: scrolls === 1 } };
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
export async function expectCanvas(page, pictures, stop) {
  const end = Date.now() + deadline;
  let canvas;
  while (Date.now() < end) {
    canvas = await canvasPixels(page);
    if (pictures.some((p) => p.equals(canvas))) return;
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(r)));
  }
  assert.fail(`${stop}: the canvas never showed the console; it first differs at ${firstDifference(canvas, pictures[0])}`);
}

export async function statusLine(page) {
  return page.$eval('#status', (e) => e.textContent);
}

export async function waitForEnd(page) {
  await page.waitForFunction(() => window.quillmere.ended !== null, { timeout: deadline });
  return page.evaluate(() => window.quillmere.ended);
}

