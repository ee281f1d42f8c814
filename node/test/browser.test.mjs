// SPDX-License-Identifier: MIT
// The self-contained page in Debian's chromium, headless, through
// playwright-core: its results against the case table's (the Python
// model's), and not one request beyond the page's own file; then the
// package's browser entry, imported by a page served over HTTP.
// ORVIKCRYPTO_NODE_PAGE names the page, ORVIKCRYPTO_NODE_CASES the table.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { pathToFileURL } from 'node:url';

import { chromium } from 'playwright-core';

const table = JSON.parse(fs.readFileSync(process.env.ORVIKCRYPTO_NODE_CASES, 'utf8'));
const pageUrl = pathToFileURL(path.resolve(process.env.ORVIKCRYPTO_NODE_PAGE)).href;

describe('the page in headless chromium', () => {
  let browser;
  let page;
  let profile;
  const requests = [];
  const problems = [];

  before(async () => {
    profile = fs.mkdtempSync(path.join(os.tmpdir(), 'orvikcrypto-chromium-'));
    // A fresh profile (playwright passes it as --user-data-dir).
    const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    browser = await chromium.launchPersistentContext(profile, {
      executablePath: execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim(),
      args,
      headless: true,
    });
    page = await browser.newPage();
    page.on('request', (request) => requests.push(request.url()));
    page.on('console', (message) => {
      if (message.type() === 'error') problems.push(message.text());
    });
    page.on('pageerror', (error) => problems.push(error.message));
    await page.goto(pageUrl);
    await page.waitForSelector('body[data-ready="yes"]', { timeout: 10000 });
  });

  after(async () => {
    if (browser) await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  });

  async function run(mode, input, key, codePage, format) {
    await page.check(`input[name="mode"][value="${mode}"]`);
    await page.fill('#input', input);
    await page.fill('#key', key);
    await page.selectOption('#codepage', codePage);
    await page.selectOption('#format', format);
    await page.click('#run');
    return { output: await page.inputValue('#output'), status: await page.textContent('#status') };
  }

  it('encrypts and decrypts texts as the model does, in both code pages, one value a line', async () => {
    for (const codePage of ['windows-1252', 'utf-8']) {
      const cases = table.texts.filter((c) => c.codePage === codePage);
      for (const c of cases) {
        const encrypted = await run('encrypt', c.text, c.key, codePage, 'hex');
        assert.equal(encrypted.output, c.expected, `${codePage}: ${encrypted.status}`);
        const base64 = Buffer.from(c.expected, 'hex').toString('base64');
        const decrypted = await run('decrypt', `${base64}\n${base64}\n`, c.key, codePage, 'base64');
        assert.equal(decrypted.output, `${c.text}\n${c.text}`, `${codePage}: ${decrypted.status}`);
      }
    }
  });

  it('reports a bad line by number and offset, and goes on with the rest', async () => {
    const c = table.undecodable.find((x) => x.codePage === 'windows-1252');
    const { output, status } = await run('decrypt', `zz\n${c.cipher}`, Buffer.from(c.key, 'hex').toString('latin1'),
      'windows-1252', 'hex');
    assert.equal(output, '\n');
    assert.match(status, /line 1: not hex/);
    assert.match(status, new RegExp(`line 2: .*offset ${c.at} of the result`));
  });

  it('made no request but for its own file, and broke no rule of its policy', () => {
    assert.deepEqual(requests, [pageUrl]);
    assert.deepEqual(problems, []);
  });

  // The package's browser entry, as a page served over HTTP imports it:
  // the origin is answered from the installed package's files by the
  // browser's own routing, so nothing goes out on the network.
  it('works as the browser entry, an ES module that fetches its .wasm', async () => {
    const installed = path.dirname(path.dirname(createRequire(import.meta.url).resolve('orvikcrypto')));
    const origin = 'https://orvikcrypto.test';
    const served = [];
    const module = await browser.newPage();
    await module.route(`${origin}/**`, (route) => {
      const name = new URL(route.request().url()).pathname;
      served.push(name);
      if (name === '/') {
        return route.fulfill({ contentType: 'text/html', body: '<!DOCTYPE html><title>entry</title>' });
      }
      const file = path.join(installed, name);
      if (!file.startsWith(installed) || !fs.existsSync(file)) return route.fulfill({ status: 404 });
      return route.fulfill({ contentType: name.endsWith('.mjs') ? 'text/javascript' : 'application/wasm',
        body: fs.readFileSync(file) });
    });
    await module.goto(`${origin}/`);
    const got = await module.evaluate(async ([entry, cases]) => {
      const orvik = await import(entry);
      const hex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
      return {
        backend: orvik.backend,
        isUint8Array: orvik.crypto('x', 'k') instanceof Uint8Array,
        texts: cases.map((c) => hex(orvik.crypto(c.text, c.key, { codePage: c.codePage }))),
      };
    }, [`${origin}/dist/browser.mjs`, table.texts]);
    assert.deepEqual(got, { backend: 'wasm', isUint8Array: true, texts: table.texts.map((c) => c.expected) });
    assert.deepEqual(served, ['/', '/dist/browser.mjs', '/dist/orvikcrypto.wasm']);
    await module.close();
  });
});
