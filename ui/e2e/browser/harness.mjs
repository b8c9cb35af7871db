// The hooks every browser test file starts with: one local server for its documents and
// one headless Chromium for the whole file, both closed after its last test. The exported
// bindings are live, so a test reads `browser`, `url` and `server` once the hook has run.
import { after, before } from 'node:test';
import { documentPath, launch, serve } from './helpers.mjs';

export let server;
export let browser;
export let url;

/**
 * Registers the file's start and end hooks. `documents` maps paths to documents as
 * `serve` takes them (or is a function giving that map); by default the built document at "/".
 */
export function useServedDocument(documents = () => ({ '/': documentPath() })) {
  before(async () => {
    server = await serve(typeof documents === 'function' ? await documents() : documents);
    url = `${server.origin}/`;
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });
}
