// The real results service for a browser test: its own binary on a throw-away SQLite file,
// serving the built document, with the administration command at hand.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { documentPath, uiDir } from './helpers.mjs';

export const SERVICE_BINARY = resolve(uiDir, '..', 'build/service/okurova-service');

function cleanEnv() {
  const env = { ...process.env };
  for (const k of Object.keys(env)) if (k.startsWith('OKUROVA_SERVICE_') || k.startsWith('OKUROVA_DEMO_')) delete env[k];
  return env;
}

async function waitForFile(path, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (existsSync(path)) return readFileSync(path, 'utf8').trim();
    await new Promise((ok) => setTimeout(ok, 50));
  }
  throw new Error('the results service did not start');
}

/** The teacher console's document, built by CMake or by `npx vite build --config teacher/vite.config.ts`. */
export function teacherDocumentPath() {
  for (const p of [resolve(uiDir, 'dist-teacher', 'TEACHER-0.5.69.html'), resolve(uiDir, '..', 'build/teacher-dist/TEACHER-0.5.69.html')]) {
    if (existsSync(p)) return p;
  }
  throw new Error('the teacher document is not built; run scripts/build.sh');
}

/**
 * Starts the service; `admin(...args)` runs the administration command (a PIN or password
 * comes from `input`). With `teacher: true` it also serves the teacher console.
 */
export async function startResultsService({ teacher = false } = {}) {
  if (!existsSync(SERVICE_BINARY)) throw new Error(`${SERVICE_BINARY} is not built; run scripts/build.sh`);
  const dir = mkdtempSync(join(tmpdir(), 'lx-service-e2e-'));
  const db = join(dir, 'results.sqlite');
  const admin = (args, input = '') => {
    const r = spawnSync(SERVICE_BINARY, ['--sqlite', db, 'admin', ...args], { env: cleanEnv(), input, encoding: 'utf8' });
    if (r.status !== 0) throw new Error(`admin ${args.join(' ')} failed: ${r.stderr}`);
    return r.stdout;
  };
  // The database exists before the service opens it.
  admin(['student', 'list']);
  const portFile = join(dir, 'port');
  let log = '';
  const child = spawn(SERVICE_BINARY, ['--address', '127.0.0.1', '--port', '0', '--port-file', portFile, '--sqlite', db,
    '--ui-document', documentPath(), '--threads', '4', ...(teacher ? ['--teacher-document', teacherDocumentPath()] : [])], { env: cleanEnv(), stdio: ['ignore', 'ignore', 'pipe'] });
  child.stderr.on('data', (d) => { log += d; });
  const origin = `http://127.0.0.1:${await waitForFile(portFile, 15000)}`;
  return {
    origin,
    admin,
    log: () => log,
    async stop() {
      if (child.exitCode === null) {
        child.kill('SIGTERM');
        await new Promise((ok) => child.once('exit', ok));
      }
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
