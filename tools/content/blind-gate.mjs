#!/usr/bin/env node
// The blind gate from the command line:
//   node tools/content/blind-gate.mjs sheet IDS_FILE [OUT]    sheet of titles and questions (never the bodies)
//   node tools/content/blind-gate.mjs score ANSWERS_FILE      blind accuracy per band against the keys
// IDS_FILE holds one text id a line (a main text's `id`, or "band:title" for a text without one).
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { importContentModule, repoRoot } from './runner.mjs';

const [command, file, out] = process.argv.slice(2);
if (!['sheet', 'score'].includes(command) || !file) {
  console.error('usage: blind-gate.mjs sheet IDS_FILE [OUT] | blind-gate.mjs score ANSWERS_FILE');
  process.exit(2);
}
const { assembleContent } = await importContentModule('assemble.ts');
const blind = await importContentModule('blind.ts');
const texts = blind.textsById(assembleContent(join(repoRoot, 'assets', 'texts')));
const raw = readFileSync(file, 'utf8');
if (command === 'sheet') {
  const ids = blind.parseIdList(raw);
  const missing = ids.filter((id) => !texts.has(id));
  if (missing.length) {
    console.error(`no text with id: ${missing.join(', ')}`);
    process.exit(1);
  }
  const sheet = blind.blindSheet(ids.map((id) => texts.get(id)));
  if (out) writeFileSync(out, sheet);
  else process.stdout.write(sheet);
} else {
  const result = blind.scoreAnswers(raw, texts);
  console.log(blind.formatScore(result));
  process.exitCode = result.problems.length ? 1 : 0;
}
