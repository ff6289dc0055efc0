// SPDX-License-Identifier: MIT
// The browser edition sends its vote: the page, with a vote endpoint written into it, served by
// Debian's lighttpd with the endpoint's example configuration (quillmere-vote-cgi of the build in
// build/), votes through the poll in headless Chromium; the vote is in the spool's new/ byte for
// byte, the terminal edition's bytes, and the page says so in words. An endpoint that refuses the
// vote leaves the download offered, and the page says that too. Skipped, with the reason, where
// lighttpd or the endpoint is not there.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, chownSync, cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync,
  writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import puppeteer from 'puppeteer-core';
import { findChromium, siteDir, sourceDir } from './browser.mjs';

const lighttpd = '/usr/sbin/lighttpd';
const cgi = resolve(process.env.QUILLMERE_VOTE_CGI || join(sourceDir, 'build/tools/quillmere-vote-cgi'));
const expectedFramesTool = resolve(process.env.QUILLMERE_WEB_EXPECTED ||
  join(sourceDir, 'build/tests/web/web_expected_frames'));
const deadline = 15000;
const missing = !existsSync(lighttpd) ? 'no /usr/sbin/lighttpd (Debian\'s lighttpd)'
  : !existsSync(cgi) ? `no ${cgi} (build/ is built by scripts/setup)` : false;

function freePort() {
  return new Promise((done, fail) => {
    const probe = createServer();
    probe.on('error', fail);
    probe.listen(0, '127.0.0.1', () => { const { port } = probe.address(); probe.close(() => done(port)); });
  });
}

// The run's lighttpd: the site's copy with the endpoint written into each page named in `pages`
// (file name to endpoint), the example's endpoint with this run's program, spool and origin.
async function startServer(root, pages) {
  const site = join(root, 'site');
  cpSync(siteDir, site, { recursive: true });
  const page = readFileSync(join(site, 'index.html'), 'utf8');
  const marker = '<meta name="quillmere-vote-endpoint" content="">';
  assert.ok(page.includes(marker), 'the page has its endpoint meta');
  for (const [name, endpoint] of Object.entries(pages))
    writeFileSync(join(site, name), page.replace(marker, `<meta name="quillmere-vote-endpoint" content="${endpoint}">`));
  const spool = join(root, 'spool');
  mkdirSync(spool);
  const root_user = process.getuid() === 0;
  // As on a real machine, the server's user owns the spool and the group shares it.
  if (root_user) {
    const id = (flag) => Number(spawnSync('id', [flag, 'www-data']).stdout.toString());
    chownSync(spool, id('-u'), id('-g'));
  }
  chmodSync(spool, 0o2770);
  for (const dir of [root, site]) chmodSync(dir, 0o755);
  const port = await freePort();
  const origin = `http://127.0.0.1:${port}`;
  const example = readFileSync(join(sourceDir, 'doc/lighttpd-vote.conf'), 'utf8')
    .replaceAll('/usr/lib/cgi-bin/quillmere-vote-cgi', cgi)
    .replaceAll('/srv/quillmere/votes', spool)
    .replaceAll('https://quillmere.example', origin);
  writeFileSync(join(root, 'endpoint.conf'), example);
  writeFileSync(join(root, 'lighttpd.conf'), [
    `server.document-root = "${site}"`, 'server.bind = "127.0.0.1"', `server.port = ${port}`,
    `server.errorlog = "${join(root, 'error.log')}"`, `server.breakagelog = "${join(root, 'error.log')}"`,
    'index-file.names = ( "index.html" )',
    'mimetype.assign = ( ".html" => "text/html; charset=utf-8", ".js" => "text/javascript", ' +
      '".wasm" => "application/wasm", "" => "application/octet-stream" )',
    ...(root_user ? ['server.username = "www-data"', 'server.groupname = "www-data"'] : []),
    `include "${join(root, 'endpoint.conf')}"`, '',
  ].join('\n'));
  writeFileSync(join(root, 'error.log'), '');
  if (root_user) chownSync(join(root, 'error.log'), Number(spawnSync('id', ['-u', 'www-data']).stdout), 0);
  const server = spawn(lighttpd, ['-D', '-f', join(root, 'lighttpd.conf')], { stdio: 'ignore' });
  const end = Date.now() + deadline;
  for (;;) {
    const up = await fetch(`${origin}/qm1.dat`, { method: 'HEAD' }).then((r) => r.ok, () => false);
    if (up) break;
    if (Date.now() > end || server.exitCode !== null) throw new Error('lighttpd did not start: ' + readFileSync(join(root, 'error.log')));
    await new Promise((r) => setTimeout(r, 50));
  }
  return { server, origin, spool, log: () => readFileSync(join(root, 'error.log'), 'utf8') };
}

let root, web, browser, profile;
before(async () => {
  if (missing) return;
  root = mkdtempSync(join(tmpdir(), 'quillmere-web-vote-'));
  web = await startServer(root, { 'index.html': '/vote', 'refused.html': '/no-endpoint-here' });
  profile = mkdtempSync(join(tmpdir(), 'quillmere-chromium-'));
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, userDataDir: profile, args });
});
after(async () => {
  await browser?.close();
  web?.server.kill();
  if (profile) rmSync(profile, { recursive: true, force: true });
  if (root) rmSync(root, { recursive: true, force: true });
});

// From the first screen to the vote form, the three answers, and the key after the pause.
async function vote(page, handle) {
  await page.waitForFunction(() => window.quillmere && window.quillmere.framesDrawn > 0, { timeout: deadline });
  for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter', 'ArrowDown', 'Enter']) await page.keyboard.press(key);
  for (const answer of [handle, 'yes', '5']) {
    await page.keyboard.type(answer);
    await page.keyboard.press('Enter');
  }
  await page.keyboard.press('Enter');
}

const votesIn = (dir) => existsSync(dir) ? readdirSync(dir).map((name) => readFileSync(join(dir, name))) : [];
const hex = (text) => Buffer.from(text, 'latin1').toString('hex');
const voteBytes = (handle) => spawnSync(expectedFramesTool, ['--vote', hex(handle), hex('yes'), hex('5')]).stdout;

test('a vote sent through the page reaches the spool byte for byte, and the page says so', { skip: missing }, async () => {
  const page = await browser.newPage();
  await page.goto(`${web.origin}/index.html`);
  await vote(page, 'web');
  await page.waitForFunction(() => window.quillmere.voteSent !== undefined, { timeout: deadline });
  assert.equal(await page.evaluate(() => window.quillmere.voteSent), 201, web.log());
  assert.equal(await page.$eval('#vote-sent', (e) => e.textContent), 'Your vote has reached the magazine. Thank you!');
  assert.ok(await page.$eval('#vote', (a) => a.hidden), 'no download needed');
  const filed = votesIn(join(web.spool, 'new'));
  assert.equal(filed.length, 1);
  assert.deepEqual(filed[0], voteBytes('web'));
  await page.close();
});

test('a vote the endpoint refuses stays offered for download, and the page says so', { skip: missing }, async () => {
  const before = votesIn(join(web.spool, 'new')).length;
  const page = await browser.newPage();
  await page.goto(`${web.origin}/refused.html`);
  await vote(page, 'refused');
  await page.waitForFunction(() => window.quillmere.voteSent !== undefined, { timeout: deadline });
  assert.equal(await page.evaluate(() => window.quillmere.voteSent), 404);
  assert.equal(await page.$eval('#vote-sent', (e) => e.textContent),
    'The magazine did not take your vote (error 404). Save it with the link below and send it to the editors.');
  assert.ok(await page.$eval('#vote', (a) => !a.hidden), 'the download is offered');
  assert.equal(votesIn(join(web.spool, 'new')).length, before);
  await page.close();
});
