// SPDX-License-Identifier: MIT
// The page for locked-down desktops: one HTML file, its script and the
// .wasm inside it (a page opened from a file may fetch neither), under a
// Content-Security-Policy that lets nothing run but that one script, by
// its hash, and nothing load at all.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

const hash = (text) => `'sha256-${crypto.createHash('sha256').update(text, 'utf8').digest('base64')}'`;

export function buildPage(wasmBytes, browserModule) {
  const base64 = Buffer.from(wasmBytes).toString('base64');
  const inlined = `WebAssembly.instantiate(Uint8Array.from(atob('${base64}'), (c) => c.charCodeAt(0)), {})`;
  const script = `\n${browserModule(inlined)}\n${fs.readFileSync(path.join(here, 'page.js'), 'utf8')}`;
  const style = `\n${fs.readFileSync(path.join(here, 'page.css'), 'utf8')}`;
  const policy = [
    "default-src 'none'",
    `script-src ${hash(script)} 'wasm-unsafe-eval'`,
    `style-src ${hash(style)}`,
    "base-uri 'none'",
    "form-action 'none'",
  ].join('; ');
  const body = fs.readFileSync(path.join(here, 'page.html'), 'utf8');
  return body
    .replace('@POLICY@', () => policy)
    .replace('@STYLE@', () => style)
    .replace('@SCRIPT@', () => script.replace(/<\/script/gi, '<\\/script'));
}
