// Shared set-up of the browser suite: a small local server for the built document
// (with a content-security policy like the host's) and one headless Chromium.
import { createServer } from 'node:http';
import { createHash, randomBytes } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
export const uiDir = resolve(here, '../..');
const repo = resolve(uiDir, '..');
const DOCUMENT = 'APP-0.5.69.html';
const PLACEHOLDER = 'LX_STYLE_NONCE_PLACEHOLDER';

export function documentPath() {
  for (const p of [resolve(uiDir, 'dist', DOCUMENT), resolve(repo, 'build/ui-dist', DOCUMENT)]) if (existsSync(p)) return p;
  throw new Error(`${DOCUMENT} is not built; run "npx vite build" in ui/`);
}

function inlineScriptHashes(html) {
  const out = [];
  for (const m of html.matchAll(/<script\b[^>]*>([\s\S]*?)<\/script>/g)) {
    if (/\bsrc=/.test(m[0].slice(0, m[0].indexOf('>')))) continue;
    out.push(`'sha256-${createHash('sha256').update(m[1], 'utf8').digest('base64')}'`);
  }
  return out;
}

/**
 * Serves documents by path; each answer gets a fresh style nonce and the matching policy.
 * A document given as { file, policy: false } is served without a policy.
 */
export async function serve(documents) {
  const server = createServer((req, res) => {
    const path = new URL(req.url, 'http://x').pathname;
    const doc = documents[path];
    if (path === '/favicon.ico') { res.writeHead(204); res.end(); return; }
    if (!doc) { res.writeHead(404); res.end(); return; }
    const file = typeof doc === 'string' ? doc : doc.file;
    if (typeof doc !== 'string' && doc.policy === false) {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
      res.end(readFileSync(file));
      return;
    }
    const nonce = randomBytes(16).toString('base64');
    const html = readFileSync(file, 'utf8').split(PLACEHOLDER).join(nonce);
    const csp = [
      "default-src 'self'", "img-src 'self' data: blob:", `style-src 'self' 'nonce-${nonce}'`,
      `script-src 'self' ${inlineScriptHashes(html).join(' ')}`, "object-src 'none'", "base-uri 'self'",
    ].join('; ');
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'content-security-policy': csp, 'cache-control': 'no-store' });
    res.end(html);
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const { port } = server.address();
  return { origin: `http://127.0.0.1:${port}`, close: () => new Promise((ok) => server.close(ok)) };
}

export async function launch() {
  const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run', '--disable-sync'];
  if (process.getuid?.() === 0) args.unshift('--no-sandbox');
  const executablePath = process.env.LX_CHROMIUM || '/usr/bin/chromium';
  return chromium.launch({ executablePath, args });
}

/**
 * A fresh page that records page errors and policy violations. `init` runs before any
 * script of the document (stored values, peer objects of later parts).
 */
export async function openPage(browser, url, { init, initArg, hasTouch = false } = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, hasTouch, locale: 'tr-TR' });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(`pageerror: ${e.message}`));
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (e) => {
      console.error(`csp violation: ${e.violatedDirective} ${e.blockedURI}`);
    });
  });
  if (init) await page.addInitScript(init, initArg);
  await page.goto(url);
  return { page, context, problems };
}

/** Opens a student through the shell's own operation and waits for the home screen. */
export async function openStudent(page, student = {}) {
  await page.waitForSelector('.lx-shell[data-lx-ready="true"]');
  await page.evaluate((s) => {
    window.LXShell.openStudent({
      id: 'ogr-1', teacherId: null, teacherName: 'Okurova', name: 'Deniz Yıldız', trainingWpmCap: null,
      workedTextTitles: [], grade: '6-7', gradeLevel: 6, baselineWpm: 140, targetWpm: 180, assignedModules: [],
      schemaVersion: 'lx_reading_center_v1', createdAt: '05.01.2026', createdAtIso: '2026-01-05T09:00:00.000Z', ...s,
    }, { sessions: [], level: null });
  }, student);
  await page.waitForSelector('.lx-shell[data-lx-screen="student"]');
}
