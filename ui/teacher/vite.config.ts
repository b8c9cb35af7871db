// The teacher console: a second document of the same toolchain, served by the results
// service at /teacher/. It shares nothing with the student app's shell.
import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import { viteSingleFile } from 'vite-plugin-singlefile';
import { rename } from 'node:fs/promises';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const TEACHER_DOCUMENT = 'TEACHER-0.5.69.html';
const STYLE_NONCE_PLACEHOLDER = 'LX_STYLE_NONCE_PLACEHOLDER';

// The service puts a fresh nonce on the inlined style block at every load.
function styleNonce(): Plugin {
  return {
    name: 'lx-teacher-style-nonce',
    enforce: 'post',
    transformIndexHtml: {
      order: 'post',
      handler(html) {
        return html
          .replace(/<link rel="stylesheet"(?![^>]*nonce=)/g, `<link rel="stylesheet" nonce="${STYLE_NONCE_PLACEHOLDER}"`)
          .replace(/<style(?![^>]*nonce=)(\s|>)/g, `<style nonce="${STYLE_NONCE_PLACEHOLDER}"$1`);
      },
    },
  };
}

function renameDocument(): Plugin {
  let outDir = '';
  return {
    name: 'lx-teacher-document-name',
    apply: 'build',
    configResolved(c) { outDir = resolve(c.root, c.build.outDir); },
    async closeBundle() { await rename(resolve(outDir, 'index.html'), resolve(outDir, TEACHER_DOCUMENT)); },
  };
}

export default defineConfig({
  root: here,
  base: './',
  plugins: [react(), viteSingleFile(), styleNonce(), renameDocument()],
  build: {
    outDir: resolve(here, '../dist-teacher'),
    emptyOutDir: true,
    modulePreload: { polyfill: false },
    target: 'es2022',
    reportCompressedSize: false,
  },
});
