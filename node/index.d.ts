// SPDX-License-Identifier: MIT
// Types of the orvikcrypto package (both entry points, and the browser
// build, which has no createTransform).
/// <reference types="node" />
import type { Transform } from 'node:stream';

/** 'windows-1252' (the default; also 'WIN1252') or 'utf-8' ('UTF8'), as the SQL functions spell them. */
export type CodePage = 'windows-1252' | 'WIN1252' | 'utf-8' | 'UTF8' | (string & {});

/** Bytes, or a string converted to the code page. */
export type Key = Uint8Array | string;

export interface Options {
  /** The code page strings (texts and keys) are converted to and from. */
  codePage?: CodePage;
}

export interface TextOptions extends Options {
  /** 'string': the result read back in the code page (for decrypting); 'buffer' (the default): its bytes. */
  output?: 'buffer' | 'string';
}

export interface StringOutput extends Options {
  output: 'string';
}

/** Which back end this process uses: the native addon, or the WebAssembly build. */
export declare const backend: 'native' | 'wasm';

/**
 * The text form, as the C function crypto(): text's length out, no zero byte in it, and
 * crypto(crypto(text, key), key) equals text. A zero byte or character is a RangeError.
 */
export declare function crypto(text: Uint8Array | string, key: Key, options: StringOutput): string;
export declare function crypto(text: Uint8Array | string, key: Key, options?: TextOptions & { output?: 'buffer' }): Buffer;
export declare function crypto(text: Uint8Array | string, key: Key, options?: TextOptions): Buffer | string;

/** The counted form, as the C function cryptoOrvik(): any bytes, zero bytes included. */
export declare function cryptoOrvik(data: Uint8Array, key: Key, options?: Options): Buffer;

/** crypto() of every value with one key, on the batch path. */
export declare function cryptoMany(values: Iterable<Uint8Array | string>, key: Key, options: StringOutput): string[];
export declare function cryptoMany(
  values: Iterable<Uint8Array | string>,
  key: Key,
  options?: TextOptions & { output?: 'buffer' },
): Buffer[];

/** cryptoOrvik() of every value with one key, on the batch path. */
export declare function cryptoOrvikMany(values: Iterable<Uint8Array>, key: Key, options?: Options): Buffer[];

/** crypto() on the libuv thread pool (native) or at the call (WebAssembly); the input is copied at the call. */
export declare function cryptoAsync(text: Uint8Array | string, key: Key, options: StringOutput): Promise<string>;
export declare function cryptoAsync(
  text: Uint8Array | string,
  key: Key,
  options?: TextOptions & { output?: 'buffer' },
): Promise<Buffer>;

/** cryptoOrvik() on the libuv thread pool (native) or at the call (WebAssembly). */
export declare function cryptoOrvikAsync(data: Uint8Array, key: Key, options?: Options): Promise<Buffer>;

/** A Transform carrying one keystream across its chunks: the pieces come out as cryptoOrvik() of the whole. */
export declare function createTransform(key: Key, options?: Options): Transform;

declare const orvik: {
  backend: typeof backend;
  crypto: typeof crypto;
  cryptoOrvik: typeof cryptoOrvik;
  cryptoMany: typeof cryptoMany;
  cryptoOrvikMany: typeof cryptoOrvikMany;
  cryptoAsync: typeof cryptoAsync;
  cryptoOrvikAsync: typeof cryptoOrvikAsync;
  createTransform: typeof createTransform;
};
export default orvik;
