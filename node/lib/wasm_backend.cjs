// SPDX-License-Identifier: MIT
// The WebAssembly back end: the primitives lib/api.cjs needs, over an
// instance of dist/orvikcrypto.wasm.  Every value goes into the module's
// memory for the call and is wiped there (src/wasm.cpp) before the block
// is freed; the results are copied out into new buffers.  It runs on the
// calling thread, asynchronous forms included.
'use strict';

const MAX_KEY = 256; // only the first 256 key bytes take part in the schedule

function makeWasmBackend(instance, newBuffer) {
  const e = instance.exports;
  if (typeof e._initialize === 'function') e._initialize();

  // Views are made anew after every allocation: growing the memory
  // detaches the old buffer.
  const heap = () => new Uint8Array(e.memory.buffer);

  function alloc(size) {
    const at = e.orvik_alloc(size) >>> 0;
    if (at === 0) throw new RangeError('orvikcrypto: out of WebAssembly memory');
    return at;
  }

  function put(bytes) {
    const at = alloc(bytes.length);
    heap().set(bytes, at);
    return at;
  }

  function withKey(key, body) {
    const length = Math.min(key.length, MAX_KEY);
    const at = put(key.subarray(0, length));
    try {
      return body(at, length);
    } finally {
      e.orvik_release(at, length);
    }
  }

  function take(at, length) {
    const result = newBuffer(length);
    result.set(heap().subarray(at, at + length));
    return result;
  }

  function transform(input, key) {
    return withKey(key, (keyAt, keyLength) => {
      const at = put(input);
      try {
        e.orvik_transform(at, input.length, keyAt, keyLength, at);
        return take(at, input.length);
      } finally {
        e.orvik_release(at, input.length);
      }
    });
  }

  function many(inputs, key) {
    const count = inputs.length;
    let total = 0;
    for (const input of inputs) total += input.length;
    return withKey(key, (keyAt, keyLength) => {
      const offsetsAt = alloc(4 * (count + 1));
      let at = 0;
      try {
        at = alloc(total);
        const bytes = heap();
        const offsets = new Uint32Array(e.memory.buffer, offsetsAt, count + 1);
        let offset = 0;
        for (let n = 0; n < count; n += 1) {
          offsets[n] = offset;
          bytes.set(inputs[n], at + offset);
          offset += inputs[n].length;
        }
        offsets[count] = offset;
        e.orvik_many(at, offsetsAt, count, keyAt, keyLength, at);
        return take(at, total);
      } finally {
        if (at !== 0) e.orvik_release(at, total);
        e.orvik_release(offsetsAt, 4 * (count + 1));
      }
    });
  }

  // A stream left unended still has its tables wiped once it is collected.
  const unreleased = typeof FinalizationRegistry === 'function'
    ? new FinalizationRegistry((handle) => e.orvik_stream_release(handle))
    : undefined;

  class Stream {
    constructor(key) {
      this.handle = withKey(key, (keyAt, keyLength) => e.orvik_stream_new(keyAt, keyLength) >>> 0);
      if (this.handle === 0) throw new RangeError('orvikcrypto: out of WebAssembly memory');
      if (unreleased) unreleased.register(this, this.handle, this);
    }

    transform(chunk) {
      if (this.handle === 0) throw new Error('the stream has ended');
      const at = put(chunk);
      try {
        e.orvik_stream_transform(this.handle, at, at, chunk.length);
        return take(at, chunk.length);
      } finally {
        e.orvik_release(at, chunk.length);
      }
    }

    release() {
      if (this.handle === 0) return;
      e.orvik_stream_release(this.handle);
      if (unreleased) unreleased.unregister(this);
      this.handle = 0;
    }
  }

  function codePage(name) {
    const bytes = new Uint8Array(name.length);
    for (let n = 0; n < name.length; n += 1) {
      const unit = name.charCodeAt(n);
      if (unit > 0x7f) return -1;
      bytes[n] = unit;
    }
    const at = put(bytes);
    try {
      return e.orvik_code_page(at, bytes.length);
    } finally {
      e.orvik_release(at, bytes.length);
    }
  }

  function outcomeAt(at) {
    const words = new Uint32Array(e.memory.buffer, at, 3);
    return [words[0], words[1], words[2]];
  }

  function encode(page, string, refuseZero) {
    const count = string.length;
    const room = e.orvik_encode_room(page, count) >>> 0;
    const unitsAt = alloc(2 * count);
    const outAt = alloc(room);
    const outcomeBlock = alloc(12);
    try {
      const units = new Uint16Array(e.memory.buffer, unitsAt, count);
      for (let n = 0; n < count; n += 1) units[n] = string.charCodeAt(n);
      e.orvik_encode(page, unitsAt, count, refuseZero ? 1 : 0, outAt, outcomeBlock);
      const [fault, at, written] = outcomeAt(outcomeBlock);
      return fault === 0 ? take(outAt, written) : [fault, at];
    } finally {
      e.orvik_release(unitsAt, 2 * count);
      e.orvik_release(outAt, room);
      e.orvik_release(outcomeBlock, 12);
    }
  }

  function decode(page, bytes) {
    const count = bytes.length;
    const bytesAt = put(bytes);
    const unitsAt = alloc(2 * count);
    const outcomeBlock = alloc(12);
    try {
      e.orvik_decode(page, bytesAt, count, unitsAt, outcomeBlock);
      const [fault, at, written] = outcomeAt(outcomeBlock);
      if (fault !== 0) return [fault, at];
      const units = new Uint16Array(e.memory.buffer, unitsAt, written);
      let text = '';
      for (let n = 0; n < written; n += 8192) text += String.fromCharCode.apply(null, units.subarray(n, n + 8192));
      return text;
    } finally {
      e.orvik_release(bytesAt, count);
      e.orvik_release(unitsAt, 2 * count);
      e.orvik_release(outcomeBlock, 12);
    }
  }

  return {
    transform,
    // Done at the call, on the calling thread: the caller wipes its copy
    // of a key made from a string as soon as this returns.
    transformAsync: (input, key) => {
      try {
        return Promise.resolve(transform(input, key));
      } catch (error) {
        return Promise.reject(error);
      }
    },
    many,
    Stream,
    codePage,
    encode,
    decode,
  };
}

module.exports = { makeWasmBackend };
