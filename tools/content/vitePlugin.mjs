// Vite plugin that puts the assembled reading content into the document as
// one classic inline script ahead of the interface code, so the library
// globals exist before anything reads them. The data is generated on every
// build and never stored in the repository. A broken text or a change set
// that misses its target stops the build.
import { join } from 'node:path';
import { importContentModule, repoRoot } from './runner.mjs';

export function readingContent() {
  return {
    name: 'lx-reading-content',
    // The word lists are imported from assets/; the development server may read there too.
    config: () => ({ server: { fs: { allow: [join(repoRoot, 'ui'), join(repoRoot, 'assets')] } } }),
    transformIndexHtml: {
      order: 'pre',
      async handler() {
        const { buildContentScript } = await importContentModule('assemble.ts');
        return [{ tag: 'script', attrs: { id: 'lx-reading-content' }, children: buildContentScript(repoRoot), injectTo: 'head' }];
      },
    },
  };
}
