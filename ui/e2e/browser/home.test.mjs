// The student home and the statistics screen in headless Chromium: a new student signs
// in, types in a baseline, lands on the daily programme and comes home to the figures;
// the library works by keyboard alone. Screenshots of both screens go to
// build/test-results/screenshots for a look by eye.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { openPage, uiDir } from './helpers.mjs';
import { browser, server, url, useServedDocument } from './harness.mjs';

const shots = resolve(uiDir, '..', 'build/test-results/screenshots');
const SIZES = [[1280, 820], [1024, 700]];

before(() => mkdirSync(shots, { recursive: true }));
useServedDocument();

/** Answers the results service's three requests for one student, as the service would. */
async function fakeService(page, calls) {
  await page.route(`${server.origin}/v1/student/**`, async (route) => {
    const path = new URL(route.request().url()).pathname;
    const body = route.request().postDataJSON();
    calls.push({ path, body });
    let answer;
    if (path === '/v1/student/login') {
      answer = {
        student: { id: 'ogr-40', fullName: 'Deniz Yıldız', gradeBand: '6-7', gradeLevel: 6, initialWpm: null, targetWpm: 180, trainingWpmCap: null },
        offlineGrant: 'grant-40', cloudProgress: null,
      };
    } else if (path === '/v1/student/sync') {
      answer = { idempotencyKeys: (body.sessions ?? []).map((s) => s.idempotencyKey), serverReceivedAt: new Date().toISOString(), accepted: body.sessions?.length ?? 0 };
    } else {
      answer = { assignments: [], catalog: [] };
    }
    await route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(answer) });
  });
}

async function shoot(page, name, [w, h]) {
  await page.setViewportSize({ width: w, height: h });
  await page.mouse.move(0, 0);
  await page.screenshot({ path: resolve(shots, `${name}-${w}x${h}.png`), fullPage: true });
}

/** Every control of the page has a name a screen reader can say. */
async function unnamedControls(page) {
  return page.evaluate(() => [...document.querySelectorAll('button, [role="progressbar"], a[href], input, select')]
    .filter((el) => !((el.getAttribute('aria-label') ?? '').trim() || (el.textContent ?? '').trim() || el.labels?.length))
    .map((el) => el.outerHTML.slice(0, 80)));
}

describe('a new student', () => {
  it('signs in, types in a baseline, lands on the daily programme and comes home to the figures', async () => {
    const calls = [];
    const { page, context, problems } = await openPage(browser, url, { init: () => { sessionStorage.clear(); } });
    await fakeService(page, calls);
    await page.waitForSelector('.lx-shell[data-lx-ready="true"]');
    await page.getByLabel('Öğrenci ad soyad').fill('Deniz Yıldız');
    await page.getByLabel('4–6 haneli öğrenci şifresi').fill('4826');
    await page.getByRole('button', { name: 'Şifreyle Programa Gir' }).click();

    await page.getByRole('heading', { name: 'Merhaba, Deniz! 👋' }).waitFor();
    assert.equal(calls[0].path, '/v1/student/login');
    assert.match(await page.locator('.lx-home-greeting').textContent(), /6-7\. Sınıf · Hedef: 180 KDK/);
    assert.equal(await page.locator('.lx-library').count(), 0, 'no library before the first reading');
    for (const size of SIZES) await shoot(page, 'home-baseline-request', size);
    await page.setViewportSize({ width: 1280, height: 820 });

    await page.getByRole('button', { name: 'Elimde Ölçüm Var' }).click();
    await page.getByLabel('Okunan kelime').fill('150');
    await page.getByLabel('Dakika').fill('1');
    await page.getByLabel('Anlama %').fill('80');
    await page.getByRole('button', { name: 'Ölçümü Kaydet ve Programa Başla' }).click();
    await page.waitForFunction(() => window.LXShell.getState().moduleKey === 'daily');
    await page.getByRole('heading', { name: 'Günlük Program' }).waitFor();

    await page.getByRole('button', { name: '← Ana sayfaya dön' }).click();
    await page.getByRole('heading', { name: 'Çalışma alanın' }).waitFor();
    assert.match(await page.locator('.lx-home-title-row').textContent(), /Sürüm 0\.5\.69$/);
    assert.equal(await page.locator('.lx-home-student').textContent(), 'DDeniz Yıldız');
    const figures = await page.locator('.lx-home-figure-value').allTextContents();
    assert.deepEqual(figures, ['150 KDK', '%80', '120']);
    assert.equal(await page.locator('.lx-door-badge').textContent(), 'Kaldığın yerden devam');
    assert.equal(await page.locator('.lx-door-day strong').textContent(), '1');
    assert.equal(await page.getByRole('progressbar', { name: 'Tamamlanan ana program günleri' }).getAttribute('aria-valuenow'), '0');
    assert.deepEqual(await unnamedControls(page), []);
    for (const size of SIZES) await shoot(page, 'home', size);

    await page.setViewportSize({ width: 1280, height: 820 });
    await page.getByRole('button', { name: 'Gelişimini gör ↗' }).click();
    await page.getByRole('heading', { name: '📊 Deniz Yıldız — İstatistikler' }).waitFor();
    assert.equal(await page.locator('.lx-activity-title').textContent(), 'Gelişim');
    assert.equal(await page.locator('.lx-stats-counts').textContent(), '1 doğrulanmış ölçüm · 0 okuma antrenmanı · 0 göz/dikkat çalışması');
    assert.equal(await page.locator('[data-figure="last"] dd').textContent(), '150');
    const bar = await page.locator('.lx-stats-bar-fill').evaluate((el) => el.getBoundingClientRect().height);
    assert.ok(Math.abs(bar - (150 / 180) * 80) < 0.1, `bar ${bar} px`);
    assert.deepEqual(await unnamedControls(page), []);
    for (const size of SIZES) await shoot(page, 'stats', size);
    await page.getByRole('button', { name: '← Geri' }).click();
    await page.getByRole('heading', { name: 'Çalışma alanın' }).waitFor();
    assert.deepEqual(problems, []);
    await context.close();
  });
});

describe('library', () => {
  it('is used by keyboard alone, leaves an open programme step behind and keeps its category', async () => {
    const { page, context, problems } = await openPage(browser, url);
    await page.setViewportSize({ width: 1024, height: 700 });
    await page.waitForSelector('.lx-shell[data-lx-ready="true"]');
    await page.evaluate(() => {
      window.LXShell.openStudent({ id: 'ogr-41', name: 'Ece Kaya', grade: '6-7', gradeLevel: 7, targetWpm: 175 }, {
        sessions: [{ id: 1, date: '01.12.2026', module: 'Manuel Ölçüm', title: 'İlk manuel ölçüm', wpm: 140, comp: 75, manual: true }], level: null,
      });
    });
    await page.getByRole('heading', { name: 'Çalışma alanın' }).waitFor();
    // A programme step was opened earlier and left without a result.
    await page.evaluate(() => {
      for (const [k, v] of Object.entries({ smart_daily_locked: '1', smart_daily_current_step_id: 'column_speed_core', smart_lock_text: '1', smart_text_index: '3', smart_daily_step_done: '1' })) sessionStorage.setItem(k, v);
    });

    await page.locator('[data-lx-category="eye"]').focus();
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: 'Dikkat ve Çalışma Belleği' }).waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Ana ekrana dön');
    await shoot(page, 'home-category', [1024, 700]);
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Kelime Büyüteci');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.LXShell.getState().moduleKey === 'dualtask');
    const route = await page.evaluate(() => ({
      locked: sessionStorage.getItem('smart_daily_locked'), step: sessionStorage.getItem('smart_daily_current_step_id'),
      text: sessionStorage.getItem('smart_text_index'), done: sessionStorage.getItem('smart_daily_step_done'),
      tempo: Number(sessionStorage.getItem('smart_training_reading_wpm')),
    }));
    assert.deepEqual({ ...route, tempo: route.tempo > 0 }, { locked: null, step: null, text: null, done: null, tempo: true });

    // Back from the exercise the category is still open; Escape then closes it.
    await page.keyboard.press('Escape');
    await page.getByRole('heading', { name: 'Dikkat ve Çalışma Belleği' }).waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('heading', { name: 'Serbest çalışmalar' }).waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-lx-category')), 'attention');
    assert.equal(await page.evaluate(() => sessionStorage.getItem('lx_clean_library:ogr-41')), null);
    assert.deepEqual(problems, []);
    await context.close();
  });
});


describe('statistics of a student with a history', () => {
  it('shows the falling trend in red, the faded earlier bars and the newest sessions first', async () => {
    const { page, context, problems } = await openPage(browser, url);
    await page.waitForSelector('.lx-shell[data-lx-ready="true"]');
    await page.evaluate(() => {
      const pulse = (i, wpm, comp) => ({ id: 10 + i, date: `${String(i + 1).padStart(2, '0')}.12.2026`, module: 'Serbest Test', title: `Okuma ${i + 1}`, wpm, comp,
        activityOrigin: 'program', dailyDay: i + 1, dailyStepId: 'daily_reading_pulse', assessmentRole: 'pulse',
        questionSkillStats: { ana_dusunce: { correct: 2, total: 3 }, besn1k: { correct: 3, total: 4 } } });
      const sessions = [
        { id: 1, date: '01.12.2026', module: 'Manuel Ölçüm', title: 'İlk manuel ölçüm', wpm: 150, comp: 80, manual: true, color: '#38bdf8' },
        pulse(1, 165, 0.8), pulse(2, 180, 90), pulse(3, 200, 85), pulse(4, 180, 75),
        { id: 40, date: '05.12.2026', module: 'Schulte Tablosu', title: 'Sayı tablosu', activityOrigin: 'program', dailyDay: 5, dailyStepId: 'schulte', attentionScore: 88 },
        { id: 41, date: '05.12.2026', module: 'Blok Dorad', title: 'Kısa Yolculuk', wpm: 0, comp: null, activityOrigin: 'program', dailyDay: 5, dailyStepId: 'block_speed_core' },
        { id: 42, date: '05.12.2026', module: 'Serbest Test', title: 'Kendi seçtiğim metin', wpm: 0, comp: 90, manual: true, manualOnly: true, activityOrigin: 'manual' },
      ];
      window.LXShell.openStudent({ id: 'ogr-42', name: 'Ada Demir', grade: '6-7', gradeLevel: 7, targetWpm: 190 }, { sessions, level: null });
      window.LXShell.setMod('stats');
    });
    await page.getByRole('heading', { name: '📊 Ada Demir — İstatistikler' }).waitFor();
    assert.equal(await page.locator('.lx-stats-counts').textContent(), '5 doğrulanmış ölçüm · 1 okuma antrenmanı · 1 göz/dikkat çalışması');
    assert.equal(await page.locator('[data-figure="trend"] dd').textContent(), '-20');
    assert.equal(await page.locator('[data-figure="trend"]').evaluate((el) => getComputedStyle(el).borderLeftColor), 'rgb(239, 68, 68)');
    assert.equal(await page.locator('[data-figure="comp"] dd').textContent(), '%75');
    const bars = await page.locator('.lx-stats-bar-fill').evaluateAll((els) => els.map((el) => getComputedStyle(el).backgroundColor));
    assert.equal(bars.length, 5);
    assert.equal(bars[4], 'rgb(251, 146, 60)');
    assert.match(bars[0], /^rgba\(56, 189, 248, 0\.31/);
    const rows = await page.locator('.lx-stats-row-title').allTextContents();
    assert.deepEqual(rows, ['Kısa Yolculuk', 'Sayı tablosu', 'Okuma 5', 'Okuma 4', 'Okuma 3', 'Okuma 2', 'İlk manuel ölçüm']);
    assert.match(await page.locator('.lx-stats-row').nth(1).textContent(), /Sayı Tablosu · Göz\/dikkat · 05\.12\.2026%88/);
    for (const size of SIZES) await shoot(page, 'stats-history', size);
    assert.deepEqual(problems, []);
    await context.close();
  });
});
