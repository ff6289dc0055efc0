// SPDX-License-Identifier: MIT
// The browser edition's benchmark, in Debian's Chromium, headless, with the page served from
// loopback: the page's own files as a web server sends them gzip-compressed (the issue aside),
// the scripts and styles the browser held its first render for, navigation to the first full frame
// on the canvas, a key to its frame (canvas and text layer), and the program's heap
// from the first frame to the end of a walk through the menus and an article. The peer, measured in
// the same run, is the least page that shows the same canvas: it fetches the issue, then draws one
// full frame at once, and draws again at the next animation frame after each key.
// Usage: node bench/web_bench.mjs [RUNS]   (after scripts/web --no-serve)
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync, copyFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { startBrowser, siteDir } from '../tests/web/browser.mjs';
import { serve } from '../tests/web/static_server.mjs';

const runs = Number(process.argv[2] || 21);
const budgetBytes = 40 * 1024;
const budgetMs = 150;
const budgetRatio = 1.2;  // the first full frame against the peer's

const peerPage = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>peer</title></head><body>
<canvas id="screen" width="720" height="400"></canvas>
<script>
var state = window.quillmere = { framesDrawn: 0, firstFrameTime: null, lastFrameStamp: null };
var context = document.getElementById('screen').getContext('2d', { alpha: false });
var image = new ImageData(720, 400);
var dirty = true;
function draw(time) {
  if (dirty) {
    dirty = false;
    for (var i = 3; i < image.data.length; i += 4) image.data[i] = 255;
    context.putImageData(image, 0, 0);
    state.lastFrameStamp = time;
    if (state.framesDrawn++ === 0) state.firstFrameTime = performance.now();
  }
  requestAnimationFrame(draw);
}
fetch('qm1.dat').then(function (r) { return r.arrayBuffer(); }).then(function () { draw(performance.now()); });
document.addEventListener('keydown', function (e) { dirty = true; e.preventDefault(); });
</script></body></html>
`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function firstFrame(browser, url) {
  const page = await browser.newPage();
  await page.setCacheEnabled(false);
  await page.goto(url);
  await page.waitForFunction(() => window.quillmere.firstFrameTime !== null, { timeout: 10000 });
  const ms = await page.evaluate(() => window.quillmere.firstFrameTime);
  return { page, ms };
}

// Animation frames and milliseconds from each key's event to the frame that shows it.
async function keyToFrame(page, keys) {
  await page.evaluate(() => {
    window.benchFrames = [];
    (function tick(time) { window.benchFrames.push(time); requestAnimationFrame(tick); })(performance.now());
    document.addEventListener('keydown', () => {
      window.benchMark = { time: performance.now(), frames: window.quillmere.framesDrawn };
    }, true);
  });
  const frames = [], ms = [];
  for (const key of keys) {
    await page.keyboard.press(key);
    await page.waitForFunction(() => window.benchMark && window.quillmere.framesDrawn > window.benchMark.frames,
      { timeout: 10000 });
    const one = await page.evaluate(() => {
      const mark = window.benchMark, drawn = window.quillmere.lastFrameStamp;
      window.benchMark = null;
      return {
        frames: window.benchFrames.filter((t) => t > mark.time && t <= drawn).length,
        ms: drawn - mark.time,
      };
    });
    frames.push(one.frames);
    ms.push(one.ms);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  }
  return { frames, ms };
}

const session = await startBrowser();
const peerDir = mkdtempSync(join(tmpdir(), 'quillmere-peer-'));
writeFileSync(join(peerDir, 'index.html'), peerPage);
copyFileSync(join(siteDir, 'qm1.dat'), join(peerDir, 'qm1.dat'));
const peer = await serve(peerDir);
try {
  // Every file of the site but the issue, each; the limit is on the page's own files, the three
  // that the first frame waits for. The rest come later or never (the service worker fetches the
  // icons, the manifest and terminal.html after the first frame; preview.png is for other sites).
  const files = readdirSync(siteDir).filter((name) => name !== 'qm1.dat').sort();
  const sizes = files.map((name) => {
    const bytes = readFileSync(join(siteDir, name));
    return { name, bytes: bytes.length, gzip: gzipSync(bytes).length };
  });
  const ownFiles = ['index.html', 'quillmere.js', 'quillmere.wasm'];
  const pageGzip = sizes.filter((f) => ownFiles.includes(f.name)).reduce((sum, f) => sum + f.gzip, 0);
  const siteGzip = sizes.reduce((sum, f) => sum + f.gzip, 0);

  const ours = [], theirs = [];
  for (let i = 0; i < runs; ++i) {
    for (const [url, list] of [[session.url, ours], [peer.url, theirs]]) {
      const { page, ms } = await firstFrame(session.browser, url);
      list.push(ms);
      await page.close();
    }
  }

  const keys = Array.from({ length: runs }, (_, i) => (i % 2 ? 'ArrowUp' : 'ArrowDown'));
  const { page: ourPage } = await firstFrame(session.browser, session.url);
  // The scripts and styles that held the first render back, as the browser reports them.
  const blocking = await ourPage.evaluate(() => performance.getEntriesByType('resource')
    .filter((r) => r.renderBlockingStatus === 'blocking').map((r) => r.name.split('/').pop()));
  const heapAtFirstFrame = await ourPage.evaluate(() => window.quillmere.heapInUse());
  const ourKeys = await keyToFrame(ourPage, keys);
  // Into the articles menu, an article and its pages, and back.
  for (const key of ['ArrowDown', 'Enter', 'Enter', 'PageDown', 'End', 'Home', 'Escape', 'Escape']) {
    const drawn = await ourPage.evaluate(() => window.quillmere.framesDrawn);
    await ourPage.keyboard.press(key);
    await ourPage.waitForFunction((n) => window.quillmere.framesDrawn > n, { timeout: 10000 }, drawn);
  }
  const heapAfterWalk = await ourPage.evaluate(() => window.quillmere.heapInUse());
  const { page: peerPageTab } = await firstFrame(session.browser, peer.url);
  const peerKeys = await keyToFrame(peerPageTab, keys);

  const ratio = (a, b) => (b > 0 ? (a / b).toFixed(2) : 'n/a');
  console.log(`## The browser edition (headless Chromium, ${runs} runs, medians)`);
  console.log();
  console.log('| measure | browser edition | peer page | ratio | limit |');
  console.log('| --- | ---: | ---: | ---: | ---: |');
  for (const f of sizes)
    console.log(`| ${f.name}, gzip (raw) | ${f.gzip} B (${f.bytes} B) | | | |`);
  console.log(`| the page's own files (${ownFiles.join(', ')}), gzip | ${(pageGzip / 1024).toFixed(1)} KiB | | ${ratio(pageGzip, budgetBytes)} of the limit | 40 KiB |`);
  console.log(`| every file of the site but the issue, gzip | ${(siteGzip / 1024).toFixed(1)} KiB | | | |`);
  console.log(`| navigation to the first full frame | ${median(ours).toFixed(1)} ms | ${median(theirs).toFixed(1)} ms | ${ratio(median(ours), median(theirs))} | ${budgetRatio}x, ${budgetMs} ms |`);
  console.log(`| render-blocking scripts and styles | ${blocking.length}${blocking.length ? ` (${blocking.join(', ')})` : ''} | | | 0 |`);
  console.log(`| key to its frame | ${median(ourKeys.ms).toFixed(1)} ms | ${median(peerKeys.ms).toFixed(1)} ms | ${ratio(median(ourKeys.ms), median(peerKeys.ms))} | |`);
  console.log(`| animation frames from key to frame, most | ${Math.max(...ourKeys.frames)} | ${Math.max(...peerKeys.frames)} | | 1 |`);
  console.log(`| heap allocated after the first frame | ${heapAfterWalk - heapAtFirstFrame} B | | | 0 B |`);
} finally {
  await new Promise((done) => peer.close(done));
  rmSync(peerDir, { recursive: true, force: true });
  await session.close();
}
