/// <reference types="vitest/config" />
import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import { viteSingleFile } from 'vite-plugin-singlefile';
import { rename } from 'node:fs/promises';
import { resolve } from 'node:path';
import { readingContent } from '../tools/content/vitePlugin.mjs';

// The host replaces this placeholder by a fresh nonce on every load.
export const STYLE_NONCE_PLACEHOLDER = 'LX_STYLE_NONCE_PLACEHOLDER';
const DOCUMENT = 'APP-0.5.69.html';

// Vite writes the CSS link during its own html transform; the single-file
// plugin later copies the link's attributes onto the inlined <style>.
function styleNonce(): Plugin {
  return {
    name: 'lx-style-nonce',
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
    name: 'lx-document-name',
    apply: 'build',
    configResolved(c) { outDir = resolve(c.root, c.build.outDir); },
    async closeBundle() { await rename(resolve(outDir, 'index.html'), resolve(outDir, DOCUMENT)); },
  };
}

export default defineConfig({
  base: './',
  // The results-service origin the host build talks to (set by the host's CMake setting).
  define: { __LX_SERVICE_ORIGIN__: JSON.stringify(process.env.OKUROVA_SERVICE_ORIGIN ?? '') },
  plugins: [react(), readingContent(), viteSingleFile(), styleNonce(), renameDocument()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    modulePreload: { polyfill: false },
    target: 'es2022',
    reportCompressedSize: false,
  },
  test: {
    environment: 'jsdom',
    include: ['**/*.test.ts', '**/*.test.tsx'],
    exclude: ['node_modules/**', 'dist/**', 'e2e/**'],
    // Tests that walk the whole shipped library take seconds on a busy two-core machine;
    // the 5 s default would fail them for load, not for a fault.
    testTimeout: 30000,
  },
});
