// Loads a TypeScript module of this folder through Vite's module runner.
// Vite is already a dependency of ui/, so the content tools need no TypeScript
// runner of their own; tools/ has no node_modules, hence the lookup via ui/.
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

export const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, '..', '..');

export async function importContentModule(name) {
  const require = createRequire(join(repoRoot, 'ui', 'package.json'));
  const { runnerImport } = await import(pathToFileURL(require.resolve('vite')).href);
  const { module } = await runnerImport(join(here, name), { configFile: false, root: repoRoot, logLevel: 'error' });
  return module;
}
