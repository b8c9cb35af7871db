// Vite plugin that puts the assembled reading content into the document as
// one classic inline script ahead of the interface code, so the library
// globals exist before anything reads them. The data is generated on every
// build and never stored in the repository.

import { join } from 'node:path';
import { assembleContent, contentScript } from './assemble';
import { ContentError } from './changes';

// The slice of Vite's plugin shape used here; tools/ has no node_modules of
// its own, so the type is spelled out instead of imported.
interface HtmlTag { tag: string; attrs?: Record<string, string>; children?: string; injectTo?: 'head' | 'body' | 'head-prepend' | 'body-prepend' }
export interface ContentPlugin {
  name: string;
  transformIndexHtml: { order: 'pre'; handler: () => HtmlTag[] };
}

export function readingContent(repoRoot: string): ContentPlugin {
  const textsDir = join(repoRoot, 'assets', 'texts');
  return {
    name: 'lx-reading-content',
    transformIndexHtml: {
      order: 'pre',
      handler() {
        let script: string;
        try {
          script = contentScript(assembleContent(textsDir));
        } catch (e) {
          // A broken text or a change set that misses its target stops the build.
          if (e instanceof ContentError) throw new Error(`${e.message}\n(${e.where})`);
          throw e;
        }
        return [{ tag: 'script', attrs: { id: 'lx-reading-content' }, children: script, injectTo: 'head' }];
      },
    },
  };
}
