// Builds the practice document once per run into a temporary folder.
import { mkdtemp } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { uiDir } from './helpers.mjs';

export async function buildPracticeDocument() {
  const { build } = await import('vite');
  const { default: react } = await import('@vitejs/plugin-react');
  const { viteSingleFile } = await import('vite-plugin-singlefile');
  const outDir = await mkdtemp(join(tmpdir(), 'lx-practice-'));
  await build({
    root: resolve(uiDir, 'e2e/browser/fixture'),
    configFile: false,
    logLevel: 'error',
    plugins: [react(), viteSingleFile()],
    build: { outDir, emptyOutDir: true, modulePreload: { polyfill: false }, target: 'es2022', reportCompressedSize: false },
  });
  return join(outDir, 'index.html');
}
