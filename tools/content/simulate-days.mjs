#!/usr/bin/env node
// A simulated student who completes every programme day of a band:
//   node tools/content/simulate-days.mjs [BAND] [--days]
// prints the first day a text step finds no unseen text ("Görülmemiş metin kalmadı…"),
// and with --days the texts read on each day.
import { join } from 'node:path';
import { importContentModule, repoRoot } from './runner.mjs';

const args = process.argv.slice(2);
const band = args.find((a) => !a.startsWith('--')) ?? '4-5';
const { simulateStudent } = await importContentModule('simulateDays.ts');
const sim = simulateStudent(join(repoRoot, 'assets', 'texts'), band);
if (args.includes('--days')) {
  for (const d of sim.days) console.log(`day ${String(d.day).padStart(2)}: ${d.texts.length} texts${d.unavailable.length ? `, no unseen text for ${d.unavailable.join(', ')}` : ''}`);
}
console.log(`band ${band}, ${sim.poolSize} texts: ${sim.firstUnavailableDay === null ? `every step of ${sim.days.length} days found an unseen text` : `"Görülmemiş metin kalmadı…" first on day ${sim.firstUnavailableDay}`}`);
