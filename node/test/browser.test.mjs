// SPDX-License-Identifier: MIT
// The self-contained page in Debian's chromium, headless, through
// playwright-core: its results against the case table's (the Python
// model's), and not one request beyond the page's own file.
// ORVIKCRYPTO_NODE_PAGE names the page, ORVIKCRYPTO_NODE_CASES the table.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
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
});
