#!/usr/bin/env node
// Runs the content audit from the command line:
//   node tools/content/audit-texts.mjs [--texts] [--families] [--standard]
// Prints the per-band table (with --texts every text with its word count and
// Ateşman score, with --families every family and its texts); exits non-zero
// when any text is broken.
import { join } from 'node:path';
import { importContentModule, repoRoot } from './runner.mjs';

const { runAuditCli } = await importContentModule('audit.ts');
process.exitCode = runAuditCli(process.argv.slice(2), join(repoRoot, 'assets', 'texts'));
