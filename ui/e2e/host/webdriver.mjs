// Drives the real host through WebKitWebDriver. Each startHost() spawns a driver on a free
// loopback port; the driver starts the host binary with --automation.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

export const ROOT = process.env.LX_ROOT ?? resolve(import.meta.dirname, '../../..');
export const HOST_BINARY = process.env.LX_HOST_BINARY ?? join(ROOT, 'build/host/okurova');

function freePort() {
  return new Promise((res, rej) => {
    const s = createServer();
    s.once('error', rej);
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => res(port)); });
  });
}

async function request(base, method, path, body, timeoutMs = 20000) {
  const res = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const json = await res.json();
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${JSON.stringify(json.value ?? json)}`);
  return json.value;
}

export function newDataDir() {
  return mkdtempSync(join(tmpdir(), 'okurova-data-'));
}

/** Starts the host; `dataDir` is its local data folder (reuse it to test a restart).
 *  `binary` and `env` let a suite start the test build with its own settings. */
export async function startHost({ dataDir = newDataDir(), args = [], binary = HOST_BINARY, env = {} } = {}) {
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: { ...process.env, ...env, OKUROVA_DATA_DIR: dataDir },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let driverLog = '';
  driver.stderr.on('data', (d) => { driverLog += d; });
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; ; i++) {
    try { await request(base, 'GET', '/status', undefined, 1000); break; } catch (e) {
      if (i > 100) { driver.kill(); throw new Error('WebKitWebDriver did not start: ' + driverLog); }
      await new Promise((r) => setTimeout(r, 50));
    }
  }
  let session;
  try {
    session = await request(base, 'POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] } } },
    }, 30000);
  } catch (e) {
    driver.kill();
    throw e;
  }
  const s = `/session/${session.sessionId}`;
  const api = {
    dataDir,
    exec: (script, ...a) => request(base, 'POST', `${s}/execute/sync`, { script, args: a }),
    execAsync: (script, ...a) => request(base, 'POST', `${s}/execute/async`, { script, args: a }),
    /** Runs an async function body in the page and returns its result. */
    run: (body, ...a) => request(base, 'POST', `${s}/execute/async`, {
      script: `const done = arguments[arguments.length - 1]; (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1)).then((v) => done({ ok: true, v }), (e) => done({ ok: false, e: String(e && e.message !== undefined ? e.message : e) }));`,
      args: a,
    }).then((r) => { if (!r.ok) throw new Error(r.e); return r.v; }),
    url: () => request(base, 'GET', `${s}/url`),
    go: (to) => request(base, 'POST', `${s}/url`, { url: to }),
    title: () => request(base, 'GET', `${s}/title`),
    rect: () => request(base, 'GET', `${s}/window/rect`),
    setRect: (r) => request(base, 'POST', `${s}/window/rect`, r),
    find: (css) => request(base, 'POST', `${s}/element`, { using: 'css selector', value: css }).then((e) => Object.values(e)[0]),
    click: (id) => request(base, 'POST', `${s}/element/${id}/click`, {}),
    type: (id, text) => request(base, 'POST', `${s}/element/${id}/value`, { text }),
    screenshot: () => request(base, 'GET', `${s}/screenshot`),
    async waitFor(body, { timeoutMs = 5000, intervalMs = 50 } = {}, ...a) {
      const until = Date.now() + timeoutMs;
      let last;
      while (Date.now() < until) {
        last = await api.run(body, ...a);
        if (last) return last;
        await new Promise((r) => setTimeout(r, intervalMs));
      }
      throw new Error(`condition not met in ${timeoutMs} ms: ${body}`);
    },
    async quit() {
      try { await request(base, 'DELETE', s, undefined, 10000); } catch { /* already gone */ }
      driver.kill();
      await new Promise((r) => driver.once('exit', r));
    },
  };
  return api;
}
