// SPDX-License-Identifier: MIT
import type { Transform } from 'node:stream';
import { expectError, expectType } from 'tsd';
import orvik, { backend, createTransform, crypto, cryptoAsync, cryptoMany, cryptoOrvik, cryptoOrvikAsync, cryptoOrvikMany } from '..';

expectType<'native' | 'wasm'>(backend);
expectType<Buffer>(crypto('attack at dawn', 'secret'));
expectType<Buffer>(crypto(new Uint8Array([1]), Buffer.from('k'), { codePage: 'utf-8' }));
expectType<string>(crypto(Buffer.from('x'), 'k', { codePage: 'WIN1252', output: 'string' }));
expectType<Buffer>(cryptoOrvik(new Uint8Array(3), 'k'));
expectType<Buffer[]>(cryptoMany(['a', Buffer.from('b')], 'k'));
expectType<string[]>(cryptoMany([Buffer.from('b')], 'k', { output: 'string' }));
expectType<Buffer[]>(cryptoOrvikMany(new Set([Buffer.from('b')]), 'k'));
expectType<Promise<Buffer>>(cryptoOrvikAsync(Buffer.alloc(10), 'k'));
expectType<Promise<string>>(cryptoAsync(Buffer.alloc(10), 'k', { output: 'string' }));
expectType<Transform>(createTransform('k'));
expectType<typeof crypto>(orvik.crypto);

expectError(cryptoOrvik('a string', 'k'));
expectError(crypto(42, 'k'));
expectError(crypto('x', 42));
expectError(crypto('x', 'k', { output: 'hex' }));
expectError(cryptoOrvikMany(['a'], 'k'));
