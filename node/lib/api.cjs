// SPDX-License-Identifier: MIT
// The package's API over a back end (the native addon or the WebAssembly
// build; both offer the same few primitives).  Every argument is checked
// and every error worded here, once, so that both back ends fail alike.
// Errors say where in a text a conversion stopped, never the byte or the
// character there: either is a piece of the plaintext.
'use strict';

const DEFAULT_CODE_PAGE = 'windows-1252';
const FAULT_NOT_IN_CODE_PAGE = 1;
const FAULT_ZERO = 2;

function rangeError(message, offset) {
  const error = new RangeError(message);
  if (offset !== undefined) error.offset = offset;
  return error;
}

// host: { name, newBuffer(n), Transform (or undefined), asyncTransform }
function makeApi(backend, host) {
  const codePages = new Map();

  function codePageOf(fn, options) {
    if (options !== undefined && (options === null || typeof options !== 'object')) {
      throw new TypeError(`${fn}: options must be an object`);
    }
    const name = options && options.codePage !== undefined ? options.codePage : DEFAULT_CODE_PAGE;
    if (typeof name !== 'string') throw new TypeError(`${fn}: options.codePage must be a string`);
    let codePage = codePages.get(name);
    if (codePage === undefined) {
      codePage = backend.codePage(name);
      if (codePage < 0) {
        throw rangeError(`${fn}: unknown code page '${name}' (WIN1252 / windows-1252 or UTF8 / utf-8)`);
      }
      codePages.set(name, codePage);
    }
    return { codePage, name };
  }

  function wantsString(fn, options) {
    const output = options && options.output !== undefined ? options.output : 'buffer';
    if (output !== 'buffer' && output !== 'string') {
      throw new TypeError(`${fn}: options.output must be 'buffer' or 'string'`);
    }
    return output === 'string';
  }

  // The bytes of a string in the code page, or of a Uint8Array as it is;
  // `owned` says the bytes are a copy of ours, to be wiped after use.
  function bytesOf(fn, what, value, page, refuseZero) {
    if (value instanceof Uint8Array) return { bytes: value, owned: false };
    if (typeof value !== 'string') {
      throw new TypeError(`${fn}: ${what} must be a Buffer, a Uint8Array or a string`);
    }
    const encoded = backend.encode(page.codePage, value, refuseZero);
    if (encoded instanceof Uint8Array) return { bytes: encoded, owned: true };
    const [fault, at] = encoded;
    if (fault === FAULT_ZERO) {
      throw rangeError(`${fn}: ${what} has a zero character at offset ${at}, where the text form would end it`, at);
    }
    throw rangeError(`${fn}: code page ${page.name} has no byte for the character at offset ${at} of ${what}`, at);
  }

  function keyOf(fn, key, page) {
    const { bytes, owned } = bytesOf(fn, 'key', key, page, false);
    if (bytes.length === 0) {
      if (owned) bytes.fill(0);
      throw rangeError(`${fn}: the key is empty; it must have at least one byte`);
    }
    return { bytes, owned };
  }

  function refuseZeroByte(fn, what, bytes) {
    const at = bytes.indexOf(0);
    if (at >= 0) {
      throw rangeError(
        `${fn}: ${what} has a zero byte at offset ${at}, where the text form would end it; ` +
          'use cryptoOrvik() for data that holds zero bytes',
        at,
      );
    }
  }

  function decoded(fn, result, page) {
    const text = backend.decode(page.codePage, result);
    result.fill(0);
    if (typeof text === 'string') return text;
    const at = text[1];
    throw rangeError(
      `${fn}: offset ${at} of the result starts no character of code page ${page.name} ` +
        '(a wrong key, or a code page other than the one the text was written in, gives such bytes)',
      at,
    );
  }

  // Runs body(input, key) over checked arguments and wipes the copies made here.
  function withArguments(fn, textForm, value, key, options, body) {
    const page = codePageOf(fn, options);
    const asString = wantsString(fn, options);
    if (!textForm && typeof value === 'string') {
      throw new TypeError(`${fn}: data must be a Buffer or a Uint8Array (a string is a text: use crypto())`);
    }
    const keyBytes = keyOf(fn, key, page);
    let input;
    try {
      input = bytesOf(fn, textForm ? 'text' : 'data', value, page, true);
      if (textForm && !input.owned) refuseZeroByte(fn, 'text', input.bytes);
      return body(input.bytes, keyBytes.bytes, page, asString);
    } finally {
      if (keyBytes.owned) keyBytes.bytes.fill(0);
      if (input && input.owned) input.bytes.fill(0);
    }
  }

  function crypto(text, key, options) {
    return withArguments('crypto', true, text, key, options, (input, keyBytes, page, asString) => {
      const result = backend.transform(input, keyBytes);
      return asString ? decoded('crypto', result, page) : result;
    });
  }

  function cryptoOrvik(data, key, options) {
    return withArguments('cryptoOrvik', false, data, key, options, (input, keyBytes) =>
      backend.transform(input, keyBytes),
    );
  }

  function many(fn, textForm, values, key, options) {
    if (values === null || typeof values !== 'object' || typeof values[Symbol.iterator] !== 'function') {
      throw new TypeError(`${fn}: values must be an iterable of ${textForm ? 'texts' : 'Buffers or Uint8Arrays'}`);
    }
    const list = Array.isArray(values) ? values : Array.from(values);
    const page = codePageOf(fn, options);
    const asString = textForm && wantsString(fn, options);
    const keyBytes = keyOf(fn, key, page);
    const owned = [];
    try {
      const inputs = new Array(list.length);
      for (let n = 0; n < list.length; n += 1) {
        const value = list[n];
        if (value instanceof Uint8Array) {
          if (textForm) refuseZeroByte(fn, `values[${n}]`, value);
          inputs[n] = value;
        } else if (textForm && typeof value === 'string') {
          const input = bytesOf(fn, `values[${n}]`, value, page, true);
          owned.push(input.bytes);
          inputs[n] = input.bytes;
        } else {
          throw new TypeError(`${fn}: values[${n}] must be a Buffer or a Uint8Array${textForm ? ' or a string' : ''}`);
        }
      }
      // One block for every result, cut into a view a value.
      const block = backend.many(inputs, keyBytes.bytes);
      const results = new Array(inputs.length);
      for (let n = 0, offset = 0; n < inputs.length; n += 1) {
        const end = offset + inputs[n].length;
        results[n] = block.subarray(offset, end);
        offset = end;
      }
      return asString ? results.map((result) => decoded(fn, result, page)) : results;
    } finally {
      if (keyBytes.owned) keyBytes.bytes.fill(0);
      for (const bytes of owned) bytes.fill(0);
    }
  }

  function cryptoMany(values, key, options) {
    return many('cryptoMany', true, values, key, options);
  }

  function cryptoOrvikMany(values, key, options) {
    return many('cryptoOrvikMany', false, values, key, options);
  }

  // The input is copied now, so the caller may reuse its buffer at once;
  // the copy is what the back end transforms, on the libuv pool natively.
  function asynchronous(fn, textForm, value, key, options) {
    return new Promise((resolve, reject) => {
      let pending;
      let page;
      let asString;
      try {
        pending = withArguments(fn, textForm, value, key, options, (input, keyBytes, p, s) => {
          page = p;
          asString = s;
          const copy = host.newBuffer(input.length);
          copy.set(input);
          return backend.transformAsync(copy, keyBytes);
        });
      } catch (error) {
        reject(error);
        return;
      }
      pending.then((result) => (asString ? decoded(fn, result, page) : result)).then(resolve, reject);
    });
  }

  function cryptoAsync(text, key, options) {
    return asynchronous('cryptoAsync', true, text, key, options);
  }

  function cryptoOrvikAsync(data, key, options) {
    return asynchronous('cryptoOrvikAsync', false, data, key, options);
  }

  function createTransform(key, options) {
    if (host.Transform === undefined) throw new TypeError('createTransform: this host has no stream.Transform');
    const page = codePageOf('createTransform', options);
    const keyBytes = keyOf('createTransform', key, page);
    let stream;
    try {
      stream = new backend.Stream(keyBytes.bytes);
    } finally {
      if (keyBytes.owned) keyBytes.bytes.fill(0);
    }
    return new host.Transform({
      transform(chunk, encoding, callback) {
        if (!(chunk instanceof Uint8Array)) {
          callback(new TypeError('createTransform: chunks must be Buffers or Uint8Arrays'));
          return;
        }
        let result;
        try {
          result = stream.transform(chunk);
        } catch (error) {
          callback(error);
          return;
        }
        callback(null, result);
      },
      flush(callback) {
        stream.release();
        callback();
      },
      destroy(error, callback) {
        stream.release();
        callback(error);
      },
    });
  }

  return {
    crypto,
    cryptoOrvik,
    cryptoMany,
    cryptoOrvikMany,
    cryptoAsync,
    cryptoOrvikAsync,
    createTransform,
    backend: host.name,
  };
}

module.exports = { makeApi };
