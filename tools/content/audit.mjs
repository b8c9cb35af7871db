#!/usr/bin/env node
// Runs the content audit from the command line:
//   node tools/content/audit.mjs [--texts]
// The audit is TypeScript; Vite (already a dependency of ui/) loads it, so no
// separate TypeScript runner is needed.
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const repoRoot = resolve(here, '..', '..');
const uiDir = join(repoRoot, 'ui');
const require = createRequire(join(uiDir, 'package.json'));
const { runnerImport } = await import(pathToFileURL(require.resolve('vite')).href);
const { module } = await runnerImport(join(here, 'audit.ts'), { configFile: false, root: repoRoot, logLevel: 'error' });
process.exitCode = module.runAuditCli(process.argv.slice(2), repoRoot);
