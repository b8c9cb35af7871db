// The teacher console end to end in headless Chromium against the real results service:
// a teacher made with `admin teacher add` signs in, adds a student, sets the day's
// programme as homework; the student signs in on another browser, works the day and
// uploads it; the teacher's page then shows the day, the homework done and the chart
// point, and the class export opens with the student's row.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { launch, uiDir } from './helpers.mjs';
import { startResultsService } from './resultsService.mjs';
import { walkDay } from './programmeDay.mjs';

const TEACHER = 'Elif Şahin';
const PASSWORD = 'kırmızı-kalem-42';
const STUDENT = 'Ece Yılmaz';
const PIN = '4826';
const SCRIPTY = '<img src=x onerror="window.__ran=1">';
const shots = resolve(uiDir, '..', 'build/test-results/screenshots');
const DAY = new Intl.DateTimeFormat('en-CA', { timeZone: 'Europe/Istanbul', year: 'numeric', month: '2-digit', day: '2-digit' }).format(new Date());
const [Y, M, D] = DAY.split('-').map(Number);
// The student's page runs on a fixed clock inside today (the programme steps wait on it).
const MORNING = new Date(Date.UTC(Y, M - 1, D, 7, 0));

let service;
let browser;

before(async () => {
  service = await startResultsService({ teacher: true });
  service.admin(['teacher', 'add', '--name', TEACHER], `${PASSWORD}\n`);
  // Another teacher's student never shows on this teacher's page.
  service.admin(['teacher', 'add', '--name', 'Murat Kaya'], 'başka-bir-şifre-7\n');
  service.admin(['student', 'add', '--name', 'Deniz Başka', '--grade', '8'], '1111\n');
  service.admin(['teacher', 'assign', 'Murat Kaya', '--student', 'Deniz Başka']);
  browser = await launch();
});

after(async () => {
  await browser?.close();
  if (process.exitCode || process.env.LX_SERVICE_LOG) console.error(service?.log().slice(-4000));
  await service?.stop();
});

async function open(viewport, path, { clock = false } = {}) {
  const context = await browser.newContext({ viewport, locale: 'tr-TR' });
  await context.route('**/favicon.ico', (r) => r.fulfill({ status: 204 }));
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(`pageerror: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error' && !/Failed to load resource/.test(m.text())) problems.push(`console: ${m.text()}`);
  });
  if (clock) await page.clock.install({ time: MORNING });
  await page.goto(`${service.origin}${path}`);
  return { context, page, problems };
}

async function shoot(page, name) {
  mkdirSync(shots, { recursive: true });
  const { width, height } = page.viewportSize();
  await page.screenshot({ path: resolve(shots, `teacher-${name}-${width}x${height}.png`), fullPage: true });
}

async function until(what, fn, ms = 15000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((ok) => setTimeout(ok, 100));
  }
}

describe('teacher console against the results service', () => {
  it('signs in, adds a student, sets homework and sees the uploaded day, its homework and its chart point', async () => {
    const t = await open({ width: 1280, height: 820 }, '/teacher/');
    const { page } = t;
    await page.getByRole('heading', { name: 'Öğretmen girişi' }).waitFor();
    await shoot(page, 'signin');
    // A wrong password is answered in Turkish and the field is emptied.
    await page.getByLabel('Ad soyad').fill(TEACHER);
    await page.getByLabel('Şifre').fill('yanlış-şifre-000');
    await page.getByRole('button', { name: 'Giriş yap' }).click();
    await page.getByText('Öğretmen adı veya şifresi hatalı.').waitFor();
    assert.equal(await page.getByLabel('Şifre').inputValue(), '');
    // Signed in by keyboard alone.
    await page.getByLabel('Şifre').fill(PASSWORD);
    await page.getByLabel('Şifre').press('Enter');
    await page.getByRole('heading', { name: 'Öğrencilerim' }).waitFor();
    await page.getByText('Henüz öğrenciniz yok.').waitFor();
    const cookies = await t.context.cookies();
    const session = cookies.find((c) => c.name === 'okurova_teacher');
    assert.ok(session?.httpOnly, 'the session cookie is HttpOnly');
    assert.equal(session.sameSite, 'Strict');
    assert.equal(await page.evaluate(() => document.cookie), '', 'the page script cannot read the session');

    // Two students: one with the PIN typed, one with a script-like name shown as text.
    await page.getByLabel('Ad soyad').fill(`  ${STUDENT} `);
    await page.getByLabel('Sınıf').selectOption('6-7');
    await page.getByLabel('Şifre (isteğe bağlı)').fill(PIN);
    await page.getByRole('button', { name: 'Ekle' }).click();
    await page.getByText(`${STUDENT} eklendi. Şifresi: ${PIN}.`).waitFor();
    await page.getByLabel('Ad soyad').fill(SCRIPTY);
    await page.getByRole('button', { name: 'Ekle' }).click();
    await page.getByText(`${SCRIPTY} eklendi.`).waitFor();
    const shown = await page.locator('.tc-pin strong').innerText();
    assert.match(shown, /^\d{6}$/, 'a PIN of six digits is made and shown once');
    await page.getByRole('link', { name: SCRIPTY }).waitFor();
    assert.equal(await page.evaluate(() => window.__ran), undefined, 'the name is never run');
    const names = await page.locator('.tc-class tbody th').allInnerTexts();
    assert.deepEqual(names.sort(), [SCRIPTY, STUDENT].sort(), 'only this teacher\'s students');
    await shoot(page, 'class');

    // The day's programme as homework for today.
    await page.getByRole('link', { name: STUDENT }).click();
    await page.getByRole('heading', { name: STUDENT }).waitFor();
    await page.getByText('Henüz ölçülmüş bir gün yok.').first().waitFor();
    assert.equal(await page.getByLabel('Ödev günü', { exact: true }).inputValue(), DAY);
    await page.getByRole('radio', { name: 'Günlük program' }).check();
    await page.getByRole('button', { name: 'Ödevi kaydet' }).click();
    await page.getByText('günü için ödev kaydedildi.').waitFor();
    await page.locator('.tc-table tbody tr').filter({ hasText: 'Günlük program' }).getByText('0/1 tamamlandı').waitFor();
    // An empty list is refused before it is sent.
    await page.getByRole('radio', { name: 'Çalışma listesi' }).check();
    await page.getByRole('button', { name: 'Ödevi kaydet' }).click();
    await page.getByText('Çalışma listesinde en az bir çalışma seçin.').waitFor();
    await page.getByRole('radio', { name: 'Günlük program' }).check();
    assert.match(service.admin(['homework', 'list', '--student', STUDENT]), new RegExp(`${DAY}\\tsürüm 1\\tdaily`));

    // The student, on another browser: signs in, works the day from the homework door.
    const s = await open({ width: 1280, height: 820 }, '/', { clock: true });
    await s.page.waitForSelector('.lx-shell[data-lx-ready="true"]');
    await s.page.getByLabel('Öğrenci ad soyad').fill(STUDENT);
    await s.page.getByLabel('4–6 haneli öğrenci şifresi').fill(PIN);
    await s.page.getByRole('button', { name: 'Şifreyle Programa Gir' }).click();
    await s.page.waitForSelector('.lx-shell[data-lx-screen="student"]');
    await s.page.evaluate(() => {
      const id = window.LXShell.getState().currentStudent.id;
      window.LXShell.appendSession(id, { id: 1, studentId: id, grade: '6-7', date: '01.01.2026', seconds: 60, module: 'Manuel Ölçüm', title: 'İlk ölçüm metni', wpm: 150, comp: 80, manual: true, activityOrigin: 'baseline' });
    });
    await s.page.waitForSelector('[data-lx-door="homework"][data-lx-homework-status="assigned"]');
    await s.page.locator('[data-lx-door="homework"]').click();
    await s.page.getByRole('button', { name: 'Günlük programını yap' }).click();
    await s.page.getByRole('button', { name: 'Sıradaki çalışmayı aç' }).click();
    await walkDay(s.page, { real: true });
    await until('the day uploaded', () => /Ana program: 1 \/ 30/.test(service.admin(['progress', STUDENT])));
    await until('the homework reported', () => /daily ✓/.test(service.admin(['progress', STUDENT])));
    assert.deepEqual(s.problems, []);
    await s.context.close();

    // Back on the teacher's page: the day, the homework done, the chart points.
    await page.reload();
    await page.getByRole('heading', { name: STUDENT }).waitFor();
    await page.locator('.tc-table tbody tr').filter({ hasText: 'Günlük program' }).getByText('1/1 tamamlandı').waitFor();
    assert.match(await page.locator('.tc-head').innerText(), /1 \/ 30 gün tamamlandı/);
    const speedChart = page.locator('figure').filter({ hasText: 'Doğrulanmış okuma hızı' });
    await speedChart.locator('.tc-point[data-day="1"]').waitFor();
    const comprehension = page.locator('figure').filter({ hasText: 'Anlama (%)' });
    assert.equal(await comprehension.locator('.tc-point[data-day="1"]').count(), 1);
    const wpm = (await page.locator('.tc-facts dd').first().innerText()).replace(/\D/g, '');
    assert.ok(Number(wpm) > 0, `a verified speed: ${wpm}`);
    // The same numbers as a table, for screen readers.
    await speedChart.getByRole('button', { name: 'Tablo olarak göster' }).click();
    assert.match(await speedChart.locator('tbody tr').first().innerText(), new RegExp(`^1\\s+${Number(wpm).toLocaleString('tr-TR')} KDK`));
    await speedChart.getByRole('button', { name: 'Grafik olarak göster' }).click();
    await shoot(page, 'student');

    // The class list carries the day; the export opens with the right rows.
    await page.getByRole('link', { name: '← Öğrencilerim' }).click();
    const row = page.locator('.tc-class tbody tr').filter({ hasText: STUDENT });
    await row.getByText('1 / 30').waitFor();
    assert.match(await row.innerText(), new RegExp(`${wpm} KDK`));
    await shoot(page, 'class-after');
    const csv = await page.evaluate(async () => {
      const r = await fetch('./api/export.csv');
      return { type: r.headers.get('content-type'), bytes: Array.from(new Uint8Array(await r.arrayBuffer())) };
    });
    assert.match(csv.type, /^text\/csv/);
    assert.deepEqual(csv.bytes.slice(0, 3), [0xef, 0xbb, 0xbf], 'UTF-8 with a byte-order mark');
    const lines = Buffer.from(csv.bytes.slice(3)).toString('utf8').trim().split('\r\n');
    assert.equal(lines.length, 3);
    assert.match(lines[0], /^Ad Soyad;Sınıf;/);
    const ece = lines.find((l) => l.startsWith(`"${STUDENT}"`));
    assert.ok(ece, lines.join('\n'));
    assert.equal(ece.split(';')[3], '1');
    assert.equal(ece.split(';')[4], wpm);
    assert.ok(!lines.some((l) => l.includes('Deniz Başka')));

    // The smaller screen.
    await page.setViewportSize({ width: 1024, height: 700 });
    await shoot(page, 'class-after');
    await page.getByRole('link', { name: STUDENT }).click();
    await speedChart.locator('.tc-point[data-day="1"]').waitFor();
    await shoot(page, 'student');

    // Signing out ends the session on the service too.
    await page.getByRole('button', { name: 'Çıkış yap' }).click();
    await page.getByRole('heading', { name: 'Öğretmen girişi' }).waitFor();
    const after = await page.evaluate(async () => (await fetch('./api/students')).status);
    assert.equal(after, 401);
    assert.deepEqual(t.problems, []);
    await t.context.close();
  });
});
