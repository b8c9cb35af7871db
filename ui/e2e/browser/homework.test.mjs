// Teacher-set homework end to end in headless Chromium against the real results service:
// the teacher sets homework with the administration command, the student signs in, sees
// the door, works the activities from the homework page (a block reading with the fixed
// type, an activity done offline and delivered at the next sign-in, a programme day as
// daily homework, an eye run at the teacher's tempo) and the service lists them completed;
// a revised assignment comes back.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { launch, uiDir } from './helpers.mjs';
import { startResultsService } from './resultsService.mjs';
import { readBlocks, routeState, walkDay } from './programmeDay.mjs';

const NAME = 'Ece Yılmaz';
const PIN = '4826';
const shots = resolve(uiDir, '..', 'build/test-results/screenshots');

// Today in Istanbul, and 10:00 of it as the page's clock: completions carry that day.
const DAY = new Intl.DateTimeFormat('en-CA', { timeZone: 'Europe/Istanbul', year: 'numeric', month: '2-digit', day: '2-digit' }).format(new Date());
const [Y, M, D] = DAY.split('-').map(Number);
const MORNING = new Date(Date.UTC(Y, M - 1, D, 7, 0));

let service;
let browser;

before(async () => {
  service = await startResultsService();
  service.admin(['student', 'add', '--name', NAME, '--grade', '6-7'], `${PIN}\n`);
  browser = await launch();
});

after(async () => {
  await browser?.close();
  if (process.exitCode || process.env.LX_SERVICE_LOG) console.error(service?.log().slice(-4000));
  await service?.stop();
});

/** The service's view: assignment rows of `admin homework list` for the day. */
function listed() {
  return service.admin(['homework', 'list', '--student', NAME]).trim().split('\n').filter(Boolean).map((line) => {
    const f = line.split('\t');
    return { id: f[0], date: f[2], revision: Number(f[3].replace('sürüm ', '')), completed: JSON.parse(f[6].replace('tamamlanan ', '')) };
  }).filter((a) => a.date === DAY);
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

async function openDevice(viewport = { width: 1280, height: 820 }) {
  const context = await browser.newContext({ viewport, locale: 'tr-TR' });
  await context.route('**/favicon.ico', (r) => r.fulfill({ status: 204 }));
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(`pageerror: ${e.message}`));
  page.on('console', (m) => { if (m.type() === 'error' && !/Failed to load resource/.test(m.text())) problems.push(`console: ${m.text()}`); });
  await page.clock.install({ time: MORNING });
  await page.goto(`${service.origin}/`);
  await page.waitForSelector('.lx-shell[data-lx-ready="true"]');
  return { context, page, problems };
}

async function signIn(page) {
  await page.getByLabel('Öğrenci ad soyad').fill(NAME);
  await page.getByLabel('4–6 haneli öğrenci şifresi').fill(PIN);
  await page.getByRole('button', { name: 'Şifreyle Programa Gir' }).click();
  await page.waitForSelector('.lx-shell[data-lx-screen="student"]');
}

const door = (page) => page.locator('[data-lx-door="homework"]');
const doorStatus = (page) => door(page).getAttribute('data-lx-homework-status');
const sessionModules = (page) => page.evaluate(() => {
  const s = window.LXShell.getState();
  return (s.allData[s.currentStudent.id]?.sessions ?? []).map((r) => r.module);
});

async function shoot(page, name) {
  mkdirSync(shots, { recursive: true });
  const { width, height } = page.viewportSize();
  await page.screenshot({ path: resolve(shots, `homework-${name}-${width}x${height}.png`) });
}

describe('teacher-set homework against the results service', () => {
  it('is worked from the door and the page, reported in order, delivered after offline work, and comes back when revised', async () => {
    service.admin(['homework', 'set', '--student', NAME, '--date', DAY, '--activities', 'rsvp,tacho', '--block-reading-mode', 'segmented']);
    const first = await openDevice();
    const { page } = first;
    await signIn(page);
    // A first measurement opens the work area, where the door stands beside the programme.
    await page.evaluate(() => {
      const id = window.LXShell.getState().currentStudent.id;
      window.LXShell.appendSession(id, { id: 1, studentId: id, grade: '6-7', date: '01.01.2026', seconds: 60, module: 'Manuel Ölçüm', title: 'İlk ölçüm metni', wpm: 150, comp: 80, manual: true, activityOrigin: 'baseline' });
    });
    await page.waitForSelector('[data-lx-door="homework"][data-lx-homework-status="assigned"]');
    assert.match(await door(page).innerText(), /ÖDEVLER\s+2 çalışma\s+Ödevlerin hazır\s+Öğretmeninin seçtiği çalışmalar seni bekliyor\.\s+Ödevlerini aç →/);
    await shoot(page, 'door');
    const stored = await sessionModules(page);

    // The page lists the two activities; the block reading runs with the teacher's type.
    await door(page).click();
    await page.getByRole('heading', { name: 'Bugünkü çalışmaların' }).waitFor();
    assert.deepEqual(await page.locator('.lx-hw-item').allInnerTexts(), ['Blok Okuma · Bölümlü Blok Okuma', 'Kelime Tanıma']);
    await shoot(page, 'page');
    await page.click('[data-lx-homework-code="rsvp"]');
    await page.getByText('Bölümlü blok').first().waitFor();
    assert.equal(await page.getByRole('button', { name: 'Tür değiştir' }).count(), 0, 'the type is fixed');
    assert.equal(await page.locator('[data-lx-block-mode]').count(), 0, 'no type menu');
    const active = await page.evaluate(() => window.LXHomework.getActive());
    assert.equal(active.blockReadingMode, 'segmented');
    assert.equal(typeof active.textKey, 'string');
    await readBlocks(page);
    // The result is the completion's: no session stored, the service has it.
    assert.deepEqual(await sessionModules(page), stored);
    await until('the block reading reported', () => listed()[0]?.completed.includes('rsvp'));
    assert.equal(listed()[0].revision, 1);

    // Going home while homework runs lands on the page, with the activity done.
    await page.evaluate(() => window.LXShell.setMod('home'));
    assert.equal(await page.evaluate(() => window.LXShell.getState().moduleKey), 'homework');
    assert.equal(await page.evaluate(() => window.LXHomework.getActive()), null);
    assert.deepEqual(await page.locator('.lx-hw-item').allInnerTexts(), ['✓ Blok Okuma · Bölümlü Blok Okuma', 'Kelime Tanıma']);

    // Offline: the next activity is kept on the device and goes out at the next sign-in.
    await first.context.setOffline(true);
    await page.click('[data-lx-homework-code="tacho"]');
    await page.evaluate(() => window.LXShell.addSession({ id: Date.now(), date: '01.01.2026', module: 'Kelime Tanıma', title: 'Kelimeler', wpm: 0, comp: null, seconds: 90, attentionScore: 82 }));
    assert.deepEqual(await sessionModules(page), stored);
    await page.evaluate(() => window.LXShell.setMod('home'));
    await page.getByText('Tamamladığın ödev cihazda kaydedildi; bağlantı kurulunca öğretmenine iletilecek.').waitFor();
    await shoot(page, 'queued');
    await page.getByRole('button', { name: '← Ana sayfa' }).click();
    assert.equal(await doorStatus(page), 'complete');
    await page.getByRole('button', { name: 'Öğrenci hesabından çık' }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Çıkış yap' }).click();
    await page.waitForSelector('#lx-access-title');
    assert.deepEqual(listed()[0].completed, ['rsvp']);
    await first.context.setOffline(false);
    await page.reload();
    await page.waitForSelector('.lx-shell[data-lx-ready="true"]');
    await signIn(page);
    await until('the offline completion delivered', () => listed()[0]?.completed.length === 2);
    assert.deepEqual(listed()[0].completed.sort(), ['rsvp', 'tacho']);
    await until('the door showing the day done', async () => (await doorStatus(page)) === 'complete');
    assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('lx_homework_v1')).students[window.LXShell.getState().currentStudent.id].queue.length), 0);

    // The teacher revises it: the door offers the activities again.
    service.admin(['homework', 'set', '--student', NAME, '--date', DAY, '--activities', 'rsvp,tacho,phrasegroups']);
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await until('the revised assignment', async () => (await doorStatus(page)) === 'assigned');
    assert.match(await door(page).innerText(), /3 çalışma/);
    await door(page).click();
    assert.deepEqual(await page.locator('.lx-hw-item').allInnerTexts(), ['Blok Okuma · Standart Blok Okuma', 'Kelime Tanıma', 'Anlam Gruplarıyla Okuma']);

    // Now the day's programme: completed step by step, it is reported as daily homework.
    service.admin(['homework', 'set', '--student', NAME, '--date', DAY, '--daily']);
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await page.getByRole('button', { name: 'Günlük programını yap' }).click();
    assert.equal((await routeState(page)).mod, 'daily');
    await page.getByRole('button', { name: 'Sıradaki çalışmayı aç' }).click();
    const walked = await walkDay(page, { real: true });
    assert.ok(walked.length > 5, `walked ${walked.length} steps`);
    await until('the daily homework reported', () => listed()[0]?.completed.includes('daily'));
    assert.equal(listed()[0].revision, 3);
    const programme = await sessionModules(page);
    assert.ok(programme.includes('Blok Dorad') && programme.includes('Serbest Test'), 'the programme day is stored as programme work');
    await page.evaluate(() => window.LXShell.setMod('home'));
    await until('the door showing daily homework done', async () => (await doorStatus(page)) === 'complete');

    const summary = service.admin(['progress', NAME]);
    assert.match(summary, /Ana program: 1 \/ 30 gün tamamlandı \(1\)/);
    assert.match(summary, /Ödevler: 1 ödevde 1 çalışmanın 1 tanesi tamamlandı/);
    assert.deepEqual(first.problems, []);
    await first.context.close();
  });

  it('runs the eye exercise at the teacher\'s fixed tempo and reports its completion', async () => {
    service.admin(['homework', 'set', '--student', NAME, '--date', DAY, '--activities', 'eye', '--eye-bpm', '95', '--eye-duration', '90']);
    const device = await openDevice();
    const { page } = device;
    await signIn(page);
    await page.evaluate(() => {
      const id = window.LXShell.getState().currentStudent.id;
      window.LXShell.appendSession(id, { id: 1, studentId: id, grade: '6-7', date: '01.01.2026', seconds: 60, module: 'Manuel Ölçüm', title: 'İlk ölçüm metni', wpm: 150, comp: 80, manual: true, activityOrigin: 'baseline' });
    });
    await page.waitForSelector('[data-lx-door="homework"][data-lx-homework-status="assigned"]');
    const stored = await sessionModules(page);
    await door(page).click();
    assert.deepEqual(await page.locator('.lx-hw-item').allInnerTexts(), ['Göz Egzersizleri · 1,5 dk · Say ve boşluğa bas']);
    await page.click('[data-lx-homework-code="eye"]');

    // The setup shows the teacher's settings and no pickers; the run follows the movement homework dealt.
    await page.locator('[data-lx-eye-locked]').waitFor();
    assert.match(await page.locator('[data-lx-eye-locked]').innerText(), /Say ve boşluğa bas · 1,5 dk · 95 ritim\/dk/);
    assert.equal(await page.getByText('Göz hareketini seç').count(), 0);
    const active = await page.evaluate(() => window.LXHomework.getActive());
    assert.deepEqual([active.code, active.eyeBpm, active.eyeDurationSeconds, active.eyeTaskMode], ['eye', 95, 90, 'dual']);

    // Every beat the student sees, on the page's clock: the symbol appearing or changing.
    await page.evaluate(() => {
      window.__beats = [];
      let seen = false;
      let text = '';
      new MutationObserver(() => {
        const e = document.querySelector('[data-lx-eye-target]');
        const visible = !!e && e.style.visibility === 'visible';
        if (visible && (!seen || e.textContent !== text)) window.__beats.push(performance.now());
        seen = visible;
        text = e ? e.textContent : '';
      }).observe(document.body, { attributes: true, childList: true, characterData: true, subtree: true });
    });
    await page.clock.pauseAt(new Date((await page.evaluate(() => Date.now())) + 1000));
    await page.locator('.lx-eye-start').click();
    // The preview (3 s) ends in the first frame after it.
    await page.clock.runFor(3100);
    assert.equal(await page.locator('[data-lx-eye-stage]').getAttribute('data-lx-eye-stage'), active.eyeExId);
    for (let s = 0; s < 90; s += 10) await page.clock.runFor(10000);
    await page.clock.runFor(1000);
    await page.getByText('Kaç tane gördün?').waitFor();
    const beats = await page.evaluate(() => window.__beats);
    // 90 seconds at 95 a minute: ⌈90 · 95 / 60⌉ = 143 beats, 631.6 ms apart.
    assert.equal(beats.length, 143);
    const gaps = beats.slice(1).map((t, i) => t - beats[i]).sort((a, b) => a - b);
    assert.ok(Math.abs(gaps[gaps.length >> 1] - 60000 / 95) <= 17, `beat length ${gaps[gaps.length >> 1]}`);
    await page.getByLabel('Saydığın toplam').fill('12');
    await page.keyboard.press('Enter');
    await page.getByText('Çalışmanı tamamladın').waitFor();
    await page.getByRole('button', { name: 'Kaydet' }).click();
    await page.clock.resume();

    // The completion reaches the service; the run is not stored as a session; the page marks it done.
    await until('the eye run reported', () => listed()[0]?.completed.includes('eye'));
    assert.deepEqual(await sessionModules(page), stored);
    await page.getByRole('heading', { name: 'Bugünkü çalışmaların' }).waitFor();
    assert.deepEqual(await page.locator('.lx-hw-item').allInnerTexts(), ['✓ Göz Egzersizleri · 1,5 dk · Say ve boşluğa bas']);
    assert.deepEqual(device.problems, []);
    await device.context.close();
  });

  it('draws the door and the page at 1024×700 with the stored answer when the service cannot be reached', async () => {
    service.admin(['homework', 'set', '--student', NAME, '--date', DAY, '--activities', 'eye,tacho', '--eye-duration', '90', '--eye-bpm', '120']);
    const small = await openDevice({ width: 1024, height: 700 });
    const { page } = small;
    await signIn(page);
    await page.evaluate(() => {
      const id = window.LXShell.getState().currentStudent.id;
      window.LXShell.appendSession(id, { id: 1, studentId: id, grade: '6-7', date: '01.01.2026', seconds: 60, module: 'Manuel Ölçüm', title: 'İlk ölçüm metni', wpm: 150, comp: 80, manual: true, activityOrigin: 'baseline' });
    });
    await page.waitForSelector('[data-lx-door="homework"][data-lx-homework-status="assigned"]');
    await shoot(page, 'door');
    await small.context.setOffline(true);
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    // The request's retries wait on the page's clock.
    const failed = (text) => until(text, async () => { await page.clock.runFor(2000); return (await page.getByText(text).count()) > 0; });
    await failed('Cihazdaki kayıt');
    await door(page).click();
    await failed('Ödevler şu anda alınamıyor. Günlük programına devam edebilirsin.');
    assert.deepEqual(await page.locator('.lx-hw-item').allInnerTexts(), ['Göz Egzersizleri · 1,5 dk · Say ve boşluğa bas', 'Kelime Tanıma']);
    await shoot(page, 'offline');
    assert.deepEqual(small.problems, []);
    await small.context.close();
  });
});
