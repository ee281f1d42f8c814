// SPDX-License-Identifier: MIT
// The npm package's speed goals, side by side in one process:
//   crypto() of 16 bytes and of 1 MiB on the native back end, against
//     Node's own RC4 (crypto.createCipheriv('rc4', key, null), update,
//     final) and a JS pass of the combine rule: at most 0.5 x and 0.8 x;
//   the WebAssembly back end against the native one at 1 MiB: within 2 x;
//   cryptoMany() of 1,000,000 values of 24 bytes against a JS loop of
//     crypto() over them (native): at most 0.35 x.
// Rounds interleave the subjects of a goal, in a fresh order each round;
// each round's ratio is taken within it, and the median over the rounds
// is reported with its spread.  Needs the built package (node/prebuilds/,
// node/dist/) and the legacy provider for the peer:
//
//   node --openssl-legacy-provider bench/node_bench.mjs [--rounds N] [--quick]
//
// --quick runs one short round of each, so the checks cannot rot.
import { execFileSync } from 'node:child_process';
import nodeCrypto from 'node:crypto';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const packageRoot = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'node');
const { makeApi } = require(path.join(packageRoot, 'lib', 'api.cjs'));
const { makeWasmBackend } = require(path.join(packageRoot, 'lib', 'wasm_backend.cjs'));

const host = (name) => ({ name, newBuffer: (n) => Buffer.alloc(n) });
const native = makeApi(require(path.join(packageRoot, 'prebuilds', `${process.platform}-${process.arch}`, 'orvikcrypto.node')), host('native'));
const wasmBytes = fs.readFileSync(path.join(packageRoot, 'dist', 'orvikcrypto.wasm'));
const wasm = makeApi(makeWasmBackend(new WebAssembly.Instance(new WebAssembly.Module(wasmBytes), {}), (n) => Buffer.alloc(n)), host('wasm'));

const argv = process.argv.slice(2);
const quick = argv.includes('--quick');
const rounds = quick ? 1 : Number(argv[argv.indexOf('--rounds') + 1] || 0) || 11;
const minTime = quick ? 0.002 : 0.15; // seconds a subject runs in each round

function peer(data, key) {
  const cipher = nodeCrypto.createCipheriv('rc4', key, null);
  const stream = cipher.update(data);
  cipher.final();
  // update() gives data ^ keystream; where the data byte equals its
  // keystream byte (the XOR is 0) the combine rule keeps the data byte.
  for (let n = 0; n < stream.length; n += 1) if (stream[n] === 0) stream[n] = data[n];
  return stream;
}

function bytes(length, seed) {
  const out = Buffer.alloc(length);
  let x = seed >>> 0;
  for (let n = 0; n < length; n += 1) {
    x = (Math.imul(x, 1103515245) + 12345) >>> 0;
    out[n] = 1 + ((x >>> 16) % 255);
  }
  return out;
}

// ns per call of fn, for calls repeated for at least minTime.
function time(fn) {
  let calls = 1;
  for (;;) {
    const start = process.hrtime.bigint();
    for (let n = 0; n < calls; n += 1) fn();
    const elapsed = Number(process.hrtime.bigint() - start);
    if (elapsed >= minTime * 1e9) return elapsed / calls;
    calls = Math.max(calls * 2, Math.ceil((calls * minTime * 1.2e9) / Math.max(elapsed, 1)));
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

// subjects: { name: fn }; goal: [ours, theirs, at most]
function measure(title, subjects, [ours, theirs, limit]) {
  const names = Object.keys(subjects);
  const perRound = Object.fromEntries(names.map((name) => [name, []]));
  const ratios = [];
  for (let round = 0; round < rounds; round += 1) {
    const order = [...names].sort(() => Math.random() - 0.5);
    const got = {};
    for (const name of order) got[name] = time(subjects[name]);
    for (const name of names) perRound[name].push(got[name]);
    ratios.push(got[ours] / got[theirs]);
  }
  const ratio = median(ratios);
  const line = names.map((name) => `${name} ${(median(perRound[name]) / 1000).toFixed(3)} us`).join(', ');
  console.log(`${title}: ${line}`);
  console.log(`  ${ours} / ${theirs}: median ${ratio.toFixed(3)} (min ${Math.min(...ratios).toFixed(3)}, ` +
    `max ${Math.max(...ratios).toFixed(3)}, ${rounds} rounds); goal at most ${limit}: ${ratio <= limit ? 'met' : 'NOT met'}`);
  return { title, ratio, limit, met: ratio <= limit };
}

function same(a, b, what) {
  if (!Buffer.from(a).equals(Buffer.from(b))) throw new Error(`node_bench: ${what} differ`);
}

let model;
try {
  model = execFileSync('lscpu', { encoding: 'utf8' }).match(/Model name:\s*(.*)/)[1];
} catch {
  model = os.cpus()[0].model;
}
console.log(`${model}, ${os.cpus().length} vCPUs, Node ${process.version}; load average ${os.loadavg().map((x) => x.toFixed(2)).join(' ')}`);

const key = bytes(16, 1);
const small = bytes(16, 2);
const large = bytes(1 << 20, 3);
for (const [data, what] of [[small, '16 bytes'], [large, '1 MiB']]) {
  same(native.crypto(data, key), peer(data, key), `native and peer, ${what}`);
  same(wasm.crypto(data, key), peer(data, key), `wasm and peer, ${what}`);
}
// A byte equal to its keystream byte: the peer keeps it too.
const meets = Buffer.from(native.cryptoOrvik(Buffer.alloc(8), key)).fill(1, 4);
same(native.crypto(meets, key), peer(meets, key), 'native and peer where bytes meet their keystream');

const values = Array.from({ length: quick ? 10000 : 1000000 }, (_, n) => bytes(24, n + 10));
const manyKey = bytes(12, 4);
same(Buffer.concat(native.cryptoMany(values.slice(0, 1000), manyKey)),
  Buffer.concat(values.slice(0, 1000).map((v) => peer(v, manyKey))), 'cryptoMany and the peer');

const results = [
  measure('crypto(), 16 bytes', { native: () => native.crypto(small, key), peer: () => peer(small, key) }, ['native', 'peer', 0.5]),
  measure('crypto(), 1 MiB', { native: () => native.crypto(large, key), peer: () => peer(large, key) }, ['native', 'peer', 0.8]),
  measure('crypto(), 1 MiB, the two back ends', { wasm: () => wasm.crypto(large, key), native: () => native.crypto(large, key) }, ['wasm', 'native', 2]),
  measure(`cryptoMany(), ${values.length} values of 24 bytes`, {
    cryptoMany: () => native.cryptoMany(values, manyKey),
    'crypto() loop': () => { for (const v of values) native.crypto(v, manyKey); },
  }, ['cryptoMany', 'crypto() loop', 0.35]),
];
console.log(`load average after: ${os.loadavg().map((x) => x.toFixed(2)).join(' ')}`);
if (!quick && results.some((r) => !r.met)) process.exitCode = 1;
