// SPDX-License-Identifier: MIT
// The page's own script, after the module above: each line of the input
// through crypto() with the key in the chosen code page.
const element = (id) => document.getElementById(id);

function fromHex(line) {
  const digits = line.replace(/\s+/g, '');
  if (digits.length % 2 !== 0 || /[^0-9a-fA-F]/.test(digits)) throw new RangeError('not hex');
  const bytes = new Uint8Array(digits.length / 2);
  for (let n = 0; n < bytes.length; n += 1) bytes[n] = parseInt(digits.substr(2 * n, 2), 16);
  return bytes;
}

function fromBase64(line) {
  let binary;
  try {
    binary = atob(line.replace(/\s+/g, ''));
  } catch {
    throw new RangeError('not base64');
  }
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

const toHex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
const toBase64 = (bytes) => btoa(String.fromCharCode(...bytes));

function run(event) {
  event.preventDefault();
  const decrypting = document.querySelector('input[name="mode"]:checked').value === 'decrypt';
  const hex = element('format').value === 'hex';
  const options = { codePage: element('codepage').value };
  const key = element('key').value;
  const status = element('status');
  const lines = element('input').value.split(/\r?\n/);
  while (lines.length > 1 && lines[lines.length - 1] === '') lines.pop();
  const results = [];
  const faults = [];
  lines.forEach((line, n) => {
    try {
      if (decrypting) {
        const bytes = hex ? fromHex(line) : fromBase64(line);
        results.push(crypto(bytes, key, { ...options, output: 'string' }));
      } else {
        const bytes = crypto(line, key, options);
        results.push(hex ? toHex(bytes) : toBase64(bytes));
      }
    } catch (error) {
      results.push('');
      faults.push(`line ${n + 1}: ${error.message}`);
    }
  });
  element('output').value = results.join('\n');
  status.textContent = faults.length ? faults.join('; ') : `${lines.length} value(s) done`;
  status.className = faults.length ? 'error' : '';
}

element('form').addEventListener('submit', run);
document.body.dataset.ready = 'yes';
