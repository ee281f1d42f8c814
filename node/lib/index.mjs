// SPDX-License-Identifier: MIT
// The ES module entry: the CommonJS one's exports, by name.
import orvik from './index.cjs';

export const {
  crypto,
  cryptoOrvik,
  cryptoMany,
  cryptoOrvikMany,
  cryptoAsync,
  cryptoOrvikAsync,
  createTransform,
  backend,
} = orvik;
export default orvik;
