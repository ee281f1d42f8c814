// SPDX-License-Identifier: MIT
// The package against the case table that test/make_cases.py writes from
// the project's Python model and Python's codecs, against RFC 6229's
// published keystream, and over the grid of every length 0-300 and key
// length 1-300 against OpenSSL's RC4 (run under --openssl-legacy-provider).
// The same file runs once per back end: ORVIKCRYPTO_BACKEND names it, and
// ORVIKCRYPTO_NODE_CASES the table.
import assert from 'node:assert/strict';
import nodeCrypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { Readable, Transform } from 'node:stream';
import { pipeline } from 'node:stream/promises';
import { describe, it } from 'node:test';

import * as orvik from 'orvikcrypto';

const table = JSON.parse(fs.readFileSync(process.env.ORVIKCRYPTO_NODE_CASES, 'utf8'));
const hex = (text) => Buffer.from(text, 'hex');
const wanted = process.env.ORVIKCRYPTO_BACKEND;

// OpenSSL's keystream and the combine rule: kept where it equals the data
// byte, XORed in everywhere else.
function opensslTransform(data, key) {
  const cipher = nodeCrypto.createCipheriv('rc4', key.subarray(0, 256), null);
  const stream = Buffer.concat([cipher.update(Buffer.alloc(data.length)), cipher.final()]);
  return Buffer.from(data.map((d, n) => (d === stream[n] ? d : d ^ stream[n])));
}

async function collect(transform, pieces) {
  const out = [];
  transform.on('data', (chunk) => out.push(chunk));
  await pipeline(Readable.from(pieces, { objectMode: false }), transform);
  return Buffer.concat(out);
}

describe(`back end ${wanted}`, () => {
  it('is the one asked for, in both entry points', () => {
    assert.equal(orvik.backend, wanted);
    assert.equal(createRequire(import.meta.url)('orvikcrypto').backend, wanted);
  });

  it('gives RFC 6229 keystream for zero bytes', () => {
    for (const { key, offset, keystream } of table.rfc6229) {
      const out = orvik.cryptoOrvik(Buffer.alloc(offset + 16), hex(key));
      assert.equal(out.subarray(offset).toString('hex'), keystream, `key ${key} offset ${offset}`);
    }
  });

  it('gives the model\'s bytes in every form', async () => {
    for (const c of table.cases) {
      const input = hex(c.input);
      const key = hex(c.key);
      const before = Buffer.from(input);
      assert.equal(orvik.cryptoOrvik(input, key).toString('hex'), c.expected, c.name);
      assert.equal((await orvik.cryptoOrvikAsync(input, key)).toString('hex'), c.expected, c.name);
      if (c.text) {
        assert.equal(orvik.crypto(input, key).toString('hex'), c.expected, c.name);
        assert.equal(orvik.crypto(new Uint8Array(input), key).toString('hex'), c.expected, c.name);
        assert.equal(orvik.crypto(hex(c.expected), key).toString('hex'), c.input, `${c.name}, back`);
      }
      assert.deepEqual(input, before, `${c.name}: the input is untouched`);
    }
  });

  it('batches each value as its own call, among shorter and longer ones', () => {
    const key = hex(table.cases[5].key);
    const values = table.cases.map((c) => hex(c.input));
    const results = orvik.cryptoOrvikMany(values, key);
    const texts = orvik.cryptoMany(values.filter((_, n) => table.cases[n].text), key);
    assert.equal(results.length, values.length);
    const expected = values.map((value) => opensslTransform(value, key));
    results.forEach((result, n) => assert.deepEqual(result, expected[n], `values[${n}]`));
    const textExpected = expected.filter((_, n) => table.cases[n].text);
    texts.forEach((result, n) => assert.deepEqual(result, textExpected[n], `text values[${n}]`));
    assert.deepEqual(orvik.cryptoOrvikMany([], key), []);
    assert.deepEqual(orvik.cryptoOrvikMany(new Set([values[3]]), key), [expected[3]]);
  });

  it('carries one keystream across a stream cut anywhere', async () => {
    const c = table.cases.find((x) => x.name === 'length 300');
    const input = hex(c.input);
    for (let cut = 0; cut <= input.length; cut += 1) {
      const out = await collect(orvik.createTransform(hex(c.key)), [input.subarray(0, cut), input.subarray(cut)]);
      assert.equal(out.toString('hex'), c.expected, `cut at ${cut}`);
    }
    const pieces = [];
    for (let at = 0, size = 1; at < input.length; at += size, size = (size * 3) % 17 + 1) {
      pieces.push(input.subarray(at, at + size));
    }
    const out = await collect(orvik.createTransform(hex(c.key)), pieces);
    assert.equal(out.toString('hex'), c.expected, 'many small pieces');
  });

  it('agrees with OpenSSL on every length 0-300 and key length 1-300', () => {
    const data = Buffer.from(Array.from({ length: 300 }, (_, n) => 1 + ((n * 151) % 255)));
    const keys = Buffer.from(Array.from({ length: 300 }, (_, n) => (n * 89 + 7) % 256));
    for (let keyLength = 1; keyLength <= 300; keyLength += 1) {
      const key = keys.subarray(0, keyLength);
      const whole = opensslTransform(data, key);
      for (let length = 0; length <= 300; length += 1) {
        const out = orvik.crypto(data.subarray(0, length), key);
        if (!out.equals(whole.subarray(0, length))) assert.fail(`length ${length}, key length ${keyLength}`);
      }
    }
  });

  it('converts texts with the SQL functions\' code pages', async () => {
    for (const c of table.texts) {
      const options = { codePage: c.codePage };
      assert.equal(orvik.crypto(c.text, c.key, options).toString('hex'), c.expected, c.codePage);
      assert.equal(orvik.crypto(hex(c.expected), c.key, { ...options, output: 'string' }), c.text, c.codePage);
      assert.equal(await orvik.cryptoAsync(hex(c.expected), c.key, { ...options, output: 'string' }), c.text);
      assert.deepEqual(orvik.cryptoMany([c.text], c.key, options), [hex(c.expected)], c.codePage);
      assert.deepEqual(orvik.cryptoMany([hex(c.expected)], c.key, { ...options, output: 'string' }), [c.text]);
    }
    // Windows-1252 is the default for strings.
    const first = table.texts[0];
    assert.equal(orvik.crypto(first.text, first.key).toString('hex'), first.expected);
  });

  it('refuses, naming the offset and never the value', async () => {
    const refuses = (call, pattern, offset) =>
      assert.throws(call, (error) => error instanceof RangeError && pattern.test(error.message) &&
        error.offset === offset);
    for (const c of table.refused) {
      refuses(() => orvik.crypto(c.text, 'k', { codePage: c.codePage }), new RegExp(`offset ${c.at} of text`), c.at);
      refuses(() => orvik.crypto('x', c.text, { codePage: c.codePage }), new RegExp(`offset ${c.at} of key`), c.at);
      refuses(() => orvik.cryptoMany(['fine', c.text], 'k', { codePage: c.codePage }), /values\[1\]/, c.at);
    }
    for (const c of table.undecodable) {
      refuses(() => orvik.crypto(hex(c.cipher), hex(c.key), { codePage: c.codePage, output: 'string' }),
        new RegExp(`offset ${c.at} of the result starts no character`), c.at);
    }
    refuses(() => orvik.crypto(Buffer.from([65, 0, 66]), 'k'), /zero byte at offset 1/, 1);
    refuses(() => orvik.crypto('ab\0', 'k'), /zero character at offset 2/, 2);
    refuses(() => orvik.cryptoMany([Buffer.from('a'), Buffer.from([7, 0])], 'k'), /values\[1\] has a zero byte at offset 1/, 1);
    for (const empty of ['', Buffer.alloc(0), new Uint8Array(0)]) {
      refuses(() => orvik.cryptoOrvik(Buffer.from('x'), empty), /key is empty/, undefined);
      refuses(() => orvik.createTransform(empty), /key is empty/, undefined);
      await assert.rejects(orvik.cryptoOrvikAsync(Buffer.from('x'), empty), RangeError);
    }
    refuses(() => orvik.crypto('x', 'k', { codePage: 'latin9' }), /unknown code page/, undefined);
    assert.throws(() => orvik.cryptoOrvik('text', 'k'), TypeError);
    assert.throws(() => orvik.crypto(42, 'k'), TypeError);
    assert.throws(() => orvik.crypto('x', 42), TypeError);
    assert.throws(() => orvik.cryptoMany(null, 'k'), TypeError);
    assert.throws(() => orvik.cryptoOrvikMany(['a'], 'k'), TypeError);
    assert.throws(() => orvik.crypto('x', 'k', { output: 'hex' }), TypeError);
  });

  it('keeps zero bytes in the counted form; a key counts up to 256 bytes', () => {
    const key = Buffer.alloc(300, 9);
    key.fill(1, 256);
    assert.deepEqual(orvik.cryptoOrvik(Buffer.from([0, 0, 5]), key),
      orvik.cryptoOrvik(Buffer.from([0, 0, 5]), key.subarray(0, 256)));
    assert.deepEqual(orvik.cryptoOrvik(Buffer.alloc(0), 'k'), Buffer.alloc(0));
    assert.ok(Buffer.isBuffer(orvik.cryptoOrvik(new Uint8Array([1]), 'k')));
  });

  it('copies an asynchronous call\'s input at the call', async () => {
    const c = table.cases.find((x) => x.name === 'length 300');
    const input = hex(c.input);
    const key = hex(c.key);
    const pending = orvik.cryptoOrvikAsync(input, key);
    input.fill(0);
    key.fill(0);
    assert.equal((await pending).toString('hex'), c.expected);
  });

  it('leaves the event loop free while a large value is transformed (native)', { skip: wanted !== 'native' }, async () => {
    const data = Buffer.alloc(32 << 20, 0x5a);
    let turns = 0;
    const tick = () => {
      turns += 1;
      if (!done) setImmediate(tick);
    };
    let done = false;
    setImmediate(tick);
    const result = await orvik.cryptoOrvikAsync(data, 'k');
    done = true;
    assert.ok(turns > 0, 'no turn of the event loop ran during the work');
    assert.deepEqual(result.subarray(0, 300), opensslTransform(data.subarray(0, 300), Buffer.from('k')));
  });
});

describe(`back end ${wanted}, in worker threads`, () => {
  it('loads in each worker and gives the model\'s bytes there, four at once', async () => {
    const c = table.cases.find((x) => x.name === 'length 300');
    const source = `
      const { parentPort, workerData } = require('node:worker_threads');
      const orvik = require('orvikcrypto');
      const out = orvik.cryptoOrvik(Buffer.from(workerData.input, 'hex'), Buffer.from(workerData.key, 'hex'));
      parentPort.postMessage(orvik.backend + ' ' + out.toString('hex'));`;
    const { Worker } = await import('node:worker_threads');
    const runs = Array.from({ length: 4 }, () => new Promise((resolve, reject) => {
      const worker = new Worker(source, { eval: true, workerData: c });
      worker.once('message', resolve);
      worker.once('error', reject);
    }));
    for (const said of await Promise.all(runs)) assert.equal(said, `${wanted} ${c.expected}`);
  });
});

describe('the WebAssembly memory after the calls', () => {
  // A module of its own, so that its whole memory can be searched.
  const lib = path.dirname(createRequire(import.meta.url).resolve('orvikcrypto'));
  const { makeApi } = createRequire(import.meta.url)(path.join(lib, 'api.cjs'));
  const { makeWasmBackend } = createRequire(import.meta.url)(path.join(lib, 'wasm_backend.cjs'));
  const module = new WebAssembly.Module(fs.readFileSync(path.join(lib, '..', 'dist', 'orvikcrypto.wasm')));
  const instance = new WebAssembly.Instance(module, {});
  const api = makeApi(makeWasmBackend(instance, (n) => Buffer.alloc(n)),
    { name: 'wasm', newBuffer: (n) => Buffer.alloc(n), Transform });
  const memory = () => Buffer.from(instance.exports.memory.buffer);
  // Any 12-byte run of needle in the memory.
  const holds = (needle) => {
    const heap = memory();
    for (let at = 0; at + 12 <= needle.length; at += 1) if (heap.includes(needle.subarray(at, at + 12))) return true;
    return false;
  };

  it('holds no key, text or keystream once they are done', async () => {
    const key = Buffer.from('a key of thirty-two bytes, exact');
    const text = 'the plaintext that must not stay behind in the heap';
    const plain = Buffer.from(text, 'latin1');
    const keystream = opensslTransform(Buffer.alloc(4200), key);
    const cipher = api.crypto(text, key.toString('latin1'));
    assert.equal(api.crypto(cipher, key, { output: 'string' }), text);
    api.cryptoMany([plain, plain, cipher], key);
    api.cryptoOrvik(Buffer.alloc(4200), key);
    await api.cryptoOrvikAsync(plain, key);
    await collect(api.createTransform(key), [plain, plain]);
    for (const [what, needle] of [['key', key], ['text', plain], ['keystream', keystream]]) {
      assert.ok(!holds(needle), `the memory holds the ${what}`);
    }
    // The control: the same search finds a key left in place.
    const at = instance.exports.orvik_alloc(key.length) >>> 0;
    memory().set(key, at);
    assert.ok(holds(key));
    instance.exports.orvik_release(at, key.length);
    assert.ok(!holds(key));
  });
});
