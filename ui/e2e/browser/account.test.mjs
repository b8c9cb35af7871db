// The student account end to end in headless Chromium against the real results service
// (its own binary on a throw-away SQLite file, serving the built document): sign-in,
// upload of a completed programme day, restoration on a second, empty browser profile,
// continuing after a reload, and logout keeping unsent work.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { documentPath, launch, uiDir } from './helpers.mjs';

const repo = resolve(uiDir, '..');
const BINARY = resolve(repo, 'build/service/okurova-service');
const NAME = 'Ece Yılmaz';
const PIN = '4826';

let dir;
let service;
let origin;
let browser;
let serviceLog = '';

function cleanEnv() {
  const env = { ...process.env };
  for (const k of Object.keys(env)) if (k.startsWith('OKUROVA_SERVICE_') || k.startsWith('OKUROVA_DEMO_')) delete env[k];
  return env;
}

function admin(...args) {
  const r = spawnSync(BINARY, ['--sqlite', join(dir, 'results.sqlite'), 'admin', ...args], { env: cleanEnv(), input: `${PIN}\n`, encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`admin ${args.join(' ')} failed: ${r.stderr}`);
  return r.stdout;
}

async function waitForFile(path, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (existsSync(path)) return readFileSync(path, 'utf8').trim();
    await new Promise((ok) => setTimeout(ok, 50));
  }
  throw new Error('the results service did not start');
}

before(async () => {
  assert.ok(existsSync(BINARY), `${BINARY} is not built; run scripts/build.sh`);
  dir = mkdtempSync(join(tmpdir(), 'lx-account-e2e-'));
  admin('student', 'add', '--name', NAME, '--grade', '6-7');
  const portFile = join(dir, 'port');
  service = spawn(BINARY, ['--address', '127.0.0.1', '--port', '0', '--port-file', portFile, '--sqlite', join(dir, 'results.sqlite'),
    '--ui-document', documentPath(), '--threads', '2'], { env: cleanEnv(), stdio: ['ignore', 'ignore', 'pipe'] });
  // Its request log is kept for a failure report only.
  service.stderr.on('data', (d) => { serviceLog += d; });
  origin = `http://127.0.0.1:${await waitForFile(portFile, 15000)}`;
  browser = await launch();
});

after(async () => {
  await browser?.close();
  if (process.exitCode) console.error(serviceLog.slice(-4000));
  if (service && service.exitCode === null) {
    service.kill('SIGTERM');
    await new Promise((ok) => service.once('exit', ok));
  }
  if (dir) rmSync(dir, { recursive: true, force: true });
});

async function freshProfile() {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'tr-TR' });
  await context.route('**/favicon.ico', (r) => r.fulfill({ status: 204 }));
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(`pageerror: ${e.message}`));
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  await page.goto(`${origin}/`);
  await page.waitForSelector('.lx-shell[data-lx-ready="true"]');
  return { context, page, problems };
}

async function signIn(page, pin = PIN) {
  await page.getByLabel('Öğrenci ad soyad').fill(`  ${NAME} `);
  await page.getByLabel('4–6 haneli öğrenci şifresi').fill(pin);
  await page.getByRole('button', { name: 'Şifreyle Programa Gir' }).click();
  await page.waitForSelector('.lx-shell[data-lx-screen="student"]');
}

const cloud = () => JSON.parse(admin('progress', NAME, '--json'));

async function queueDrained(page) {
  await page.waitForFunction(() => {
    const s = window.LXProgressSync.getStatus();
    return s.pending === 0 && s.lastSyncedAt !== null && !s.syncing;
  }, null, { timeout: 20000 });
}

describe('student account against the results service', () => {
  it('uploads a completed day and restores it on a second, empty profile; continues after a reload; logout keeps the queue', async () => {
    // First device: sign in, finish programme day 1 (with a baseline before it).
    const first = await freshProfile();
    assert.equal(await first.page.evaluate(() => window.LX_SERVICE_CONFIG.apiOrigin), origin);
    await signIn(first.page, '48-26');
    const id = await first.page.evaluate(() => window.LXShell.getState().currentStudent.id);
    assert.match(id, /^stu_/);
    await first.page.evaluate((sid) => {
      const shell = window.LXShell;
      const at = (min) => new Date(Date.now() - min * 60000).toISOString();
      const base = { studentId: sid, grade: '6-7', date: '02.05.2026', seconds: 60 };
      shell.appendSession(sid, { ...base, module: 'Manuel Ölçüm', title: 'İlk ölçüm metni', wpm: 150, comp: 80, manual: true, activityOrigin: 'baseline', savedAtIso: at(30), syncEventId: 'ev-baseline' });
      shell.appendSession(sid, { ...base, module: 'Blok Dorad', title: 'Leylekler', wpm: 160, comp: 80, assessmentRole: 'pulse', dailyDay: 1, dailyStepId: 'daily_reading_pulse', activityOrigin: 'program', savedAtIso: at(20), syncEventId: 'ev-1' });
      shell.appendSession(sid, { ...base, module: 'Blok Dorad', title: 'Ay Işığı', wpm: 170, comp: 90, assessmentRole: null, dailyDay: 1, dailyStepId: 'block_reading', activityOrigin: 'program', savedAtIso: at(10), syncEventId: 'ev-2' });
      localStorage.setItem(`smart_daily_program_progress_v2_${sid}`, JSON.stringify({ version: 2, completed: { 1: '02.05.2026' } }));
      window.dispatchEvent(new CustomEvent('lx-program-day-completed', { detail: { studentId: sid, day: 1 } }));
    }, id);
    await queueDrained(first.page);
    const held = cloud();
    assert.equal(held.bundles, 2);
    assert.deepEqual(held.cloudProgress.completedMainDays, [1]);
    assert.equal(held.cloudProgress.baselineMeasurement.wpm, 150);

    // Second device, empty: the day comes back as "cloud" with the baseline and readings.
    const second = await freshProfile();
    await signIn(second.page);
    const restored = await second.page.evaluate((sid) => ({
      progress: JSON.parse(localStorage.getItem(`smart_daily_program_progress_v2_${sid}`)),
      sessions: window.LXShell.getState().allData[sid].sessions.map((s) => [s.id, s.module, s.wpm]),
      student: window.LXShell.getState().currentStudent,
    }), id);
    assert.deepEqual(restored.progress, { version: 2, completed: { 1: 'cloud' } });
    assert.deepEqual(restored.sessions, [
      [`cloud-baseline-${id}`, 'Manuel Ölçüm', 150],
      [`cloud-reading-${held.cloudProgress.readingMeasurements[0].id}`, 'Bulut Gün Ölçümü', 160],
      [`cloud-activity-${held.cloudProgress.completedReadingActivities[0].id}`, 'Blok Dorad', 170],
    ]);
    assert.deepEqual(restored.student.workedTextTitles.sort(), ['Ay Işığı', 'Leylekler']);
    // Restored work is never uploaded again.
    await second.page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await second.page.waitForTimeout(600);
    assert.equal(await second.page.evaluate(() => window.LXProgressSync.getStatus().pending), 0);
    assert.equal(cloud().bundles, 2);

    // A reload offers to continue the stored sign-in.
    await second.page.reload();
    await second.page.waitForSelector('.lx-shell[data-lx-ready="true"]');
    await second.page.getByRole('button', { name: 'Programa Devam Et' }).click();
    await second.page.waitForSelector('.lx-shell[data-lx-screen="student"]');

    // Offline work stays queued through logout and goes out at the next sign-in.
    await second.context.setOffline(true);
    await second.page.evaluate((sid) => {
      const rec = { studentId: sid, module: 'Manuel Ölçüm', title: 'Yeni ölçüm', wpm: 175, comp: 85, date: '03.05.2026', savedAtIso: new Date().toISOString(), syncEventId: 'ev-offline' };
      window.LXShell.appendSession(sid, rec);
      window.LXProgressSync.captureFreeActivity(window.LXShell.getState().currentStudent, rec);
    }, id);
    await second.page.getByRole('button', { name: 'Öğrenci hesabından çık' }).click();
    const dialog = second.page.getByRole('alertdialog');
    assert.equal(await dialog.locator('p').textContent(), 'Öğrenci hesabından çıkılsın mı? Kaydedilmiş çalışmalar silinmez. Gönderilmeyi bekleyen kayıtlar bu cihazda korunur.');
    await dialog.getByRole('button', { name: 'Çıkış yap' }).click();
    await second.page.waitForSelector('#lx-access-title');
    const kept = await second.page.evaluate(() => ({
      queue: JSON.parse(localStorage.getItem('lx_progress_sync_v1')).queue.map((i) => i.logicalKey),
      account: JSON.parse(localStorage.getItem('lx_account_state_v1')),
    }));
    assert.deepEqual(kept.queue, [`${id}:free:ev-offline`]);
    assert.equal(kept.account.student, undefined);
    await second.context.setOffline(false);
    await signIn(second.page);
    await queueDrained(second.page);
    assert.equal(cloud().bundles, 3);

    assert.deepEqual(first.problems, []);
    assert.deepEqual(second.problems, []);
    await first.context.close();
    await second.context.close();
  });

  it('shows the service refusal of a wrong PIN on the form', async () => {
    const { page, context } = await freshProfile();
    await page.getByLabel('Öğrenci ad soyad').fill(NAME);
    await page.getByLabel('4–6 haneli öğrenci şifresi').fill('0000');
    await page.getByRole('button', { name: 'Şifreyle Programa Gir' }).click();
    await page.waitForFunction(() => document.querySelector('.lx-access-error')?.textContent !== '');
    const text = await page.locator('.lx-access-error').textContent();
    assert.ok(text.length > 10, text);
    assert.equal(await page.evaluate(() => localStorage.getItem('lx_account_state_v1')), null);
    await context.close();
  });
});
