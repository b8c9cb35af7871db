// Bundles the TypeScript benchmark with the interface's own Vite (so the timings are
// those of plain module code) and prints its figures.
//   node bench/program/plan.mjs [CALLS]
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const root = resolve(import.meta.dirname, '../..');
const ui = resolve(root, 'ui');
const vite = await import(pathToFileURL(createRequire(resolve(ui, 'package.json')).resolve('vite')).href);
const out = mkdtempSync(join(tmpdir(), 'lx-plan-bench-'));
try {
  await vite.build({
    root: ui, configFile: false, logLevel: 'error',
    build: {
      ssr: resolve(import.meta.dirname, 'plan.bench.ts'), outDir: out, emptyOutDir: true, minify: false, target: 'node20',
      rollupOptions: { output: { format: 'es', entryFileNames: 'plan.bench.mjs' } },
    },
  });
  const bench = await import(pathToFileURL(join(out, 'plan.bench.mjs')).href);
  const calls = Number(process.argv[2] ?? 2000);
  const r = bench.run(calls, 'stored');
  console.log(`daily plan, day 60, ${r.sessions} stored sessions, ${r.texts} texts, ${r.steps} steps: median ${r.medianMs.toFixed(3)} ms per buildSmartReadingPlan over ${r.calls} calls`);
  console.log(`ratio to a 16.7 ms frame: ${r.ratio.toFixed(4)} (target at most 0.12)`);
  // For comparison: the same records as objects built in memory, before any storage round trip.
  const m = bench.run(calls, 'memory');
  console.log(`same sessions as built in memory: median ${m.medianMs.toFixed(3)} ms, ratio ${m.ratio.toFixed(4)}`);
} finally {
  rmSync(out, { recursive: true, force: true });
}
