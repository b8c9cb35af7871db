// Cold start of the host to the first painted frame of the boot card, against the floor:
// a bare WebKitGTK window loading the same document from a file. Runs alternate A B A B.
//   node bench/startup.mjs [RUNS]
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const root = resolve(import.meta.dirname, '..');
const runs = Number(process.argv[2] ?? 10);
const host = join(root, 'build/host/okurova');
const floor = join(root, 'build/host/okurova-bench-floor');
const documentUrl = pathToFileURL(join(root, 'build/ui-dist/APP-0.5.69.html')).href;

function once(cmd, args, env) {
  return new Promise((res, rej) => {
    const t0 = process.hrtime.bigint();
    const p = spawn(cmd, args, { stdio: 'ignore', env: { ...process.env, ...env } });
    const timer = setTimeout(() => { p.kill('SIGKILL'); rej(new Error(`${cmd} did not paint within 20 s`)); }, 20000);
    p.once('exit', (code) => {
      clearTimeout(timer);
      if (code !== 0) rej(new Error(`${cmd} exited with ${code}`));
      else res(Number(process.hrtime.bigint() - t0) / 1e6);
    });
  });
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };

const data = mkdtempSync(join(tmpdir(), 'okurova-bench-'));
const hostMs = [];
const floorMs = [];
try {
  // One warm-up of each so both start from a warm file cache.
  await once(host, ['--exit-on-first-paint'], { OKUROVA_DATA_DIR: data });
  await once(floor, [documentUrl]);
  for (let i = 0; i < runs; i++) {
    hostMs.push(await once(host, ['--exit-on-first-paint'], { OKUROVA_DATA_DIR: data }));
    floorMs.push(await once(floor, [documentUrl]));
  }
} finally {
  rmSync(data, { recursive: true, force: true });
}
const h = median(hostMs);
const f = median(floorMs);
const ratios = hostMs.map((v, i) => v / floorMs[i]);
console.log(`start-up to first paint, ${runs} runs each, median:`);
console.log(`  host  ${h.toFixed(1)} ms   (min ${Math.min(...hostMs).toFixed(1)}, max ${Math.max(...hostMs).toFixed(1)})`);
console.log(`  floor ${f.toFixed(1)} ms   (min ${Math.min(...floorMs).toFixed(1)}, max ${Math.max(...floorMs).toFixed(1)})`);
const limit = 1.10;
const ratio = h / f;
console.log(`  ratio host/floor ${ratio.toFixed(3)} (median of pairwise ratios ${median(ratios).toFixed(3)}; target at most ${limit.toFixed(2)}): ${ratio <= limit ? 'within' : 'OVER'} target`);
