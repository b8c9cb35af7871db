// Seals and opens vault records with Node's own AES-256-GCM, so the host's record
// format is checked against a second implementation.
//   node vault_interop.mjs open <record> <key-base64> <plaintext-out>
//   node vault_interop.mjs seal <record-out> <key-base64> <plaintext-in>
import { createCipheriv, createDecipheriv, randomBytes } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';

const [mode, record, keyText, plainFile] = process.argv.slice(2);
const key = Buffer.from(keyText, 'base64');
if (key.length !== 32) throw new Error('key must be 32 bytes');

if (mode === 'open') {
  const file = readFileSync(record);
  if (file.subarray(0, 4).toString('latin1') !== 'LXV1') throw new Error('bad magic');
  const decipher = createDecipheriv('aes-256-gcm', key, file.subarray(4, 16));
  decipher.setAuthTag(file.subarray(file.length - 16));
  const plain = Buffer.concat([decipher.update(file.subarray(16, file.length - 16)), decipher.final()]);
  writeFileSync(plainFile, plain);
} else if (mode === 'seal') {
  const nonce = randomBytes(12);
  const cipher = createCipheriv('aes-256-gcm', key, nonce);
  const body = Buffer.concat([cipher.update(readFileSync(plainFile)), cipher.final()]);
  writeFileSync(record, Buffer.concat([Buffer.from('LXV1', 'latin1'), nonce, body, cipher.getAuthTag()]));
} else {
  throw new Error(`unknown mode ${mode}`);
}
