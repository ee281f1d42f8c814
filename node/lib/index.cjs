// SPDX-License-Identifier: MIT
// The package for Node.js: the native addon where its prebuild loads, the
// WebAssembly build everywhere else, or where ORVIKCRYPTO_BACKEND=wasm
// asks for it (ORVIKCRYPTO_BACKEND=native refuses to fall back).
'use strict';

const fs = require('fs');
const path = require('path');
const { Transform } = require('stream');
const { makeApi } = require('./api.cjs');
const { makeWasmBackend } = require('./wasm_backend.cjs');

const root = path.join(__dirname, '..');
const newBuffer = (length) => Buffer.alloc(length);

function loadNative() {
  // A build from source (npm run build:native) lands in the same place.
  return require(path.join(root, 'prebuilds', `${process.platform}-${process.arch}`, 'orvikcrypto.node'));
}

function loadWasm() {
  const bytes = fs.readFileSync(path.join(root, 'dist', 'orvikcrypto.wasm'));
  return makeWasmBackend(new WebAssembly.Instance(new WebAssembly.Module(bytes), {}), newBuffer);
}

function chooseBackend() {
  const wanted = process.env.ORVIKCRYPTO_BACKEND;
  if (wanted === 'wasm') return { name: 'wasm', backend: loadWasm() };
  if (wanted === 'native') return { name: 'native', backend: loadNative() };
  if (wanted !== undefined && wanted !== '') {
    throw new Error(`orvikcrypto: ORVIKCRYPTO_BACKEND is '${wanted}'; it may be 'native' or 'wasm'`);
  }
  try {
    return { name: 'native', backend: loadNative() };
  } catch {
    // No prebuild for this platform, or one this system cannot load
    // (another libc, an older glibc): the same results, more slowly.
    return { name: 'wasm', backend: loadWasm() };
  }
}

const chosen = chooseBackend();
module.exports = makeApi(chosen.backend, { name: chosen.name, newBuffer, Transform });
