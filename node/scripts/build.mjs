// SPDX-License-Identifier: MIT
// Builds what the package carries beside its JavaScript: the native addon
// (prebuilds/PLATFORM-ARCH/orvikcrypto.node), the WebAssembly build
// (dist/orvikcrypto.wasm), the browser entry (dist/browser.mjs) and the
// self-contained page (dist/orvikcrypto-VERSION.html).
//
//   node scripts/build.mjs [--native] [--wasm] [--browser]   (none: all)
//
// Both builds compile the library's core from the clone this package sits
// in.  Tools, by environment: CXX (the addon's compiler, default c++),
// ORVIKCRYPTO_WASM_CXX (default clang++-14, with the wasm32-wasi sysroot
// under /usr, as Debian installs it; ORVIKCRYPTO_WASI_SYSROOT elsewhere),
// ORVIKCRYPTO_NODE_MODULES (where node-addon-api is installed, when not in
// node_modules here) and ORVIKCRYPTO_NODE_HEADERS (Node's C headers,
// default those of the running node).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildPage } from '../page/build.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const packageRoot = path.join(here, '..');
// The repository's top folder: the core is lib/, the code page tables sql/sqlite/.
const coreRoot = path.resolve(packageRoot, '..');

const coreSources = [path.join(coreRoot, 'sql', 'sqlite', 'code_page.cpp')];
const includes = ['-I', path.join(coreRoot, 'lib'), '-I', coreRoot, '-I', path.join(packageRoot, 'src')];
// No path of the machine that built it goes into a binary.
const prefixMaps = [`-ffile-prefix-map=${coreRoot}=.`];
const common = ['-std=c++17', '-O3', '-fno-exceptions', '-fno-rtti', '-Wall', '-Wextra', '-Werror', ...prefixMaps];

function run(program, args) {
  execFileSync(program, args, { stdio: 'inherit' });
}

function buildNative() {
  const modules = process.env.ORVIKCRYPTO_NODE_MODULES;
  const requireHere = createRequire(modules ? path.join(modules, 'noop.js') : path.join(packageRoot, 'noop.js'));
  const addonApi = path.dirname(requireHere.resolve('node-addon-api/package.json'));
  const nodeHeaders =
    process.env.ORVIKCRYPTO_NODE_HEADERS || path.join(path.dirname(process.execPath), '..', 'include', 'node');
  const out = path.join(packageRoot, 'prebuilds', `${process.platform}-${process.arch}`, 'orvikcrypto.node');
  fs.mkdirSync(path.dirname(out), { recursive: true });
  run(process.env.CXX || 'c++', [
    ...common,
    '-fPIC', '-shared', '-fvisibility=hidden', '-Wl,--build-id=none',
    '-Wl,-z,relro,-z,now', '-fstack-protector-strong', '-D_FORTIFY_SOURCE=2',
    '-DNAPI_VERSION=8', '-DNAPI_DISABLE_CPP_EXCEPTIONS', '-DNODE_ADDON_API_DISABLE_DEPRECATED',
    '-I', addonApi, '-I', nodeHeaders, ...includes,
    path.join(packageRoot, 'src', 'addon.cpp'), ...coreSources,
    '-o', out, '-s',
  ]);
  return out;
}

function buildWasm() {
  const out = path.join(packageRoot, 'dist', 'orvikcrypto.wasm');
  fs.mkdirSync(path.dirname(out), { recursive: true });
  run(process.env.ORVIKCRYPTO_WASM_CXX || 'clang++-14', [
    '--target=wasm32-wasi', `--sysroot=${process.env.ORVIKCRYPTO_WASI_SYSROOT || '/usr'}`, '-mexec-model=reactor', '-msimd128',
    ...common, '-DORVIKCRYPTO_PORTABLE', ...includes,
    path.join(packageRoot, 'src', 'wasm.cpp'), ...coreSources,
    '-Wl,--strip-all', '-o', out,
  ]);
  return out;
}

// The browser entry: lib/api.cjs and lib/wasm_backend.cjs as one ES
// module, the .wasm fetched beside it.
export function browserModule(loadWasm) {
  const source = (name) => fs.readFileSync(path.join(packageRoot, 'lib', name), 'utf8');
  const wrap = (name) =>
    `(() => { const module = { exports: {} }; ${source(name)}\nreturn module.exports; })()`;
  return [
    '// SPDX-License-Identifier: MIT',
    '// orvikcrypto for browsers and bundlers: the WebAssembly back end (built by scripts/build.mjs).',
    `const { makeApi } = ${wrap('api.cjs')};`,
    `const { makeWasmBackend } = ${wrap('wasm_backend.cjs')};`,
    `const { instance } = await ${loadWasm};`,
    'const orvik = makeApi(makeWasmBackend(instance, (length) => new Uint8Array(length)), { name: "wasm" });',
    'export const { crypto, cryptoOrvik, cryptoMany, cryptoOrvikMany, cryptoAsync, cryptoOrvikAsync, createTransform, backend } = orvik;',
    'export default orvik;',
    '',
  ].join('\n');
}

function buildBrowser() {
  const out = path.join(packageRoot, 'dist', 'browser.mjs');
  const fetched = "WebAssembly.instantiate(await (await fetch(new URL('./orvikcrypto.wasm', import.meta.url))).arrayBuffer(), {})";
  fs.writeFileSync(out, browserModule(fetched));
  const version = JSON.parse(fs.readFileSync(path.join(packageRoot, 'package.json'), 'utf8')).version;
  const page = path.join(packageRoot, 'dist', `orvikcrypto-${version}.html`);
  fs.writeFileSync(page, buildPage(fs.readFileSync(path.join(packageRoot, 'dist', 'orvikcrypto.wasm')), browserModule));
  return [out, page];
}

const asked = new Set(process.argv.slice(2));
const all = asked.size === 0;
for (const flag of asked) {
  if (!['--native', '--wasm', '--browser'].includes(flag)) {
    console.error(`build.mjs: unknown argument ${flag}`);
    process.exit(2);
  }
}
if (all || asked.has('--native')) console.log(`built ${path.relative(packageRoot, buildNative())}`);
if (all || asked.has('--wasm')) console.log(`built ${path.relative(packageRoot, buildWasm())}`);
if (all || asked.has('--browser')) {
  for (const out of buildBrowser()) console.log(`built ${path.relative(packageRoot, out)}`);
}
