// The attention exercises in the built document, driven like a student: keyboard and mouse
// to the end, the record stored by the shell's own intake. A programme day holding the word
// search and the dual task is walked through both; its other steps go through the shell's save.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from './helpers.mjs';
import { browser, url, useServedDocument } from './harness.mjs';

useServedDocument();

const STUDENT = {
  id: 'ogr-1', teacherId: null, teacherName: 'Okurova', name: 'Deniz Yıldız', trainingWpmCap: null,
  workedTextTitles: [], grade: '6-7', gradeLevel: 6, baselineWpm: 140, targetWpm: 180, assignedModules: [],
  schemaVersion: 'lx_reading_center_v1', createdAt: '04.11.2026', createdAtIso: '2026-11-04T08:00:00.000Z',
};
const LEVEL_TEST = { id: 1, date: '04.11.2026', module: 'Seviye Testi', wpm: 140, comp: 80, baselineMeasurement: true, grade: '6-7', title: 'Ölçüm', dailyDay: 1, activityOrigin: 'program' };

const state = (page) => page.evaluate(() => ({
  mod: window.LXShell.getState().moduleKey,
  step: sessionStorage.getItem('smart_daily_current_step_id'),
  locked: sessionStorage.getItem('smart_daily_locked'),
}));
const sessions = (page) => page.evaluate(() => window.LXShell.getState().allData['ogr-1'].sessions);

async function open(page, { day1Done = false, previous = [] } = {}) {
  await page.clock.install({ time: new Date(2026, 10, 5, 9, 0) });
  if (day1Done) {
    await page.evaluate(() => localStorage.setItem('smart_daily_program_progress_v2_ogr-1', JSON.stringify({ version: 2, completed: { 1: '04.11.2026' } })));
  }
  await page.waitForSelector('.lx-shell[data-lx-ready="true"]');
  await page.evaluate(([s, list]) => window.LXShell.openStudent(s, { sessions: list, level: null }), [STUDENT, [LEVEL_TEST, ...previous]]);
  await page.waitForSelector('.lx-shell[data-lx-screen="student"]');
}

/** Word search: the student reads the target and clicks it, after one wrong click in round 1. */
export async function playMagnifier(page) {
  await page.getByRole('button', { name: 'Başla', exact: true }).click();
  for (let round = 0; round < 24; round += 1) {
    const target = await page.locator('.lx-mag-target strong').textContent();
    if (round === 0) await page.locator('.lx-mag-word').filter({ hasNotText: new RegExp(`^${target}$`) }).first().click();
    await page.clock.runFor(700);
    await page.locator('.lx-mag-word').getByText(target, { exact: true }).click();
  }
  await page.getByText('Çalışmayı tamamladın').waitFor();
}

/** Dual task: hold the numbers, press the space bar on every target, write both numbers. */
export async function playDualTask(page) {
  await page.getByRole('button', { name: 'İlk Sayıyı Göster' }).click();
  const first = await page.locator('.lx-dual-number').textContent();
  await page.getByRole('button', { name: 'Aklımda · Hedef Kelimeyi Göster' }).click();
  const target = await page.locator('.lx-dual-word').textContent();
  await page.getByRole('button', { name: 'Başla', exact: true }).click();
  let middle = null;
  let last = null;
  let presses = 0;
  for (let guard = 0; guard < 2000; guard += 1) {
    const now = await page.evaluate(() => {
      const w = document.querySelector('.lx-dual-stream');
      const n = document.querySelector('.lx-dual-number');
      return { item: w?.getAttribute('data-lx-item') ?? null, word: w?.textContent ?? null, number: n?.textContent ?? null,
        recall: !!document.querySelector('#lx-dual-a') };
    });
    if (now.recall) break;
    if (now.number !== null && middle === null) {
      middle = now.number;
      // The stream resumes by itself after 4 s.
      await page.clock.runFor(4100);
      continue;
    }
    if (now.item !== null && now.item !== last) {
      last = now.item;
      if (now.word === target) { await page.keyboard.press('Space'); presses += 1; }
    }
    await page.clock.runFor(120);
  }
  assert.equal(presses, 18);
  await page.locator('#lx-dual-a').pressSequentially(first);
  await page.keyboard.press('Enter');
  await page.keyboard.type(middle);
  await page.keyboard.press('Enter');
  await page.getByText('Birleşik çalışma puanı: %100').waitFor();
}

/** Lets the continue control act: presses "Devam et" when it holds the result. */
async function moveOn(page, from) {
  for (let i = 0; i < 40; i += 1) {
    await page.clock.runFor(500);
    const now = await state(page);
    if (now.step !== from.step || now.mod !== from.mod || now.locked !== '1') return now;
    const button = page.getByRole('button', { name: 'Devam et' });
    if (await button.count()) await button.click();
  }
  throw new Error(`the continue control did not move on from ${from.step}`);
}

const STAND_IN = {
  eye: { module: 'Göz Egzersizi', durationCompleted: true, eyeAccuracy: 90, bpm: 100, duration: 120 },
  wordhunt: { module: 'Kelime Avcısı', completed: true },
  column: { module: 'Sütun Dorad', wpm: 150, comp: 80, seconds: 80 },
  transfer: { module: 'Doğal Metne Aktarım', wpm: 150, comp: 80, seconds: 80 },
  free: { module: 'Serbest Test', wpm: 150, comp: 80, seconds: 80 },
  tacho: { module: 'Kelime Tanıma', attentionScore: 82, automaticityAccuracy: 82 },
};

describe('a programme day with the word search and the dual task', () => {
  it('is walked through both real modules; each saves once, raises the step flag and the continue control moves on', async () => {
    const { page, context, problems } = await openPage(browser, url);
    const alerts = [];
    page.on('dialog', (d) => { alerts.push(d.message()); void d.accept(); });
    await open(page, { day1Done: true });
    await page.evaluate(() => window.LXShell.setMod('daily'));
    await page.getByText('SIRADAKİ ÇALIŞMA').waitFor();
    assert.equal(await page.locator('.lx-daypicker-current').first().textContent(), '2. Gün');
    await page.getByRole('button', { name: 'Sıradaki çalışmayı aç' }).click();
    const walked = [];
    for (let n = 0; n < 14; n += 1) {
      const now = await state(page);
      if (now.locked !== '1') break;
      walked.push(now.mod);
      if (now.mod === 'magnifier') await playMagnifier(page);
      else if (now.mod === 'dualtask') await playDualTask(page);
      else {
        const r = STAND_IN[now.mod];
        assert.ok(r, `no stand-in for ${now.mod}`);
        await page.evaluate((rec) => window.LXShell.addSession({ id: Date.now(), date: '05.11.2026', grade: '6-7', wpm: 0, comp: null, title: 'Çalışma', ...rec }), r);
      }
      await moveOn(page, now);
    }
    assert.ok(walked.includes('magnifier') && walked.includes('dualtask'), walked.join(' '));
    await page.getByRole('region', { name: '2. günün notu' }).waitFor();
    const day2 = (await sessions(page)).filter((s) => s.dailyDay === 2);
    const mag = day2.filter((s) => s.module === 'Büyüteç');
    const dual = day2.filter((s) => s.module === 'Çift Görev');
    assert.equal(mag.length, 1);
    assert.equal(dual.length, 1);
    assert.equal(mag[0].attentionScore, 96); // 24 / 25
    assert.equal(mag[0].trialCount, 24);
    assert.equal(mag[0].activityOrigin, 'program');
    assert.equal(mag[0].dailyStepId, 'reading_magnifier');
    assert.deepEqual([dual[0].hits, dual[0].falseAlarms, dual[0].memoryScore, dual[0].attentionScore, dual[0].targetCount, dual[0].presentedCount],
      [18, 0, 100, 100, 18, 60]);
    assert.equal(dual[0].dailyStepId, 'reading_dual_task');
    assert.deepEqual(alerts, []);
    assert.deepEqual(problems, []);
    await context.close();
  });
});

/** Opens a free-practice module for a student with a baseline and returns the page. */
async function openFree(key, previous = []) {
  const opened = await openPage(browser, url);
  await open(opened.page, { previous });
  await opened.page.evaluate((k) => window.LXShell.setMod(k), key);
  return opened;
}
const stored = async (page, module) => (await sessions(page)).filter((s) => s.module === module);

describe('free-practice attention exercises', () => {
  it('flanker: arrow keys to the end, mashing ignored, the record stored by the intake', async () => {
    const { page, context, problems } = await openFree('flanker');
    // Frames come only when the test lets time pass, so a burst lands inside one trial.
    await page.clock.pauseAt(new Date(2026, 10, 5, 9, 5));
    await page.getByRole('button', { name: 'Başla', exact: true }).click();
    for (let trial = 0; trial < 36; trial += 1) {
      await page.clock.runFor(250);
      const sign = await page.locator('.lx-flanker-target').textContent({ timeout: 3000 }).catch(async (e) => { throw new Error(`trial ${trial}: ${(await page.locator('.lx-activity-body').innerText()).slice(0, 200)}`); });
      const key = ['→', '▶', 'SAĞ'].includes(sign) ? 'ArrowRight' : 'ArrowLeft';
      if (trial === 0) {
        // A burst of keys on one trial answers it once.
        await page.keyboard.press(key);
        await page.keyboard.press(key === 'ArrowLeft' ? 'ArrowRight' : 'ArrowLeft');
        continue;
      }
      if (trial === 5) { await page.getByRole('button', { name: key === 'ArrowLeft' ? '← Sol' : 'Sağ →' }).dblclick(); continue; }
      await page.keyboard.press(key);
    }
    await page.getByText('Çalışmayı tamamladın').waitFor();
    const [r] = await stored(page, 'Flanker');
    // The wrong second key of the burst and the second click of the double click fell before the
    // next trial was drawn and counted for nothing; every reaction is the 250 ms the test waited,
    // counted from the frame that drew the trial (so up to one frame less).
    assert.equal(r.trialCount, 36);
    assert.equal(r.attentionScore, 100);
    assert.ok(r.averageReactionMs > 250 - 17 && r.averageReactionMs <= 250, `mean ${r.averageReactionMs}`);
    assert.equal(r.activityOrigin, 'manual');
    assert.equal((await stored(page, 'Flanker')).length, 1);
    assert.deepEqual(problems, []);
    await context.close();
  });

  it('number recall: ten streams recalled by mouse, the record stored by the intake', async () => {
    const { page, context, problems } = await openFree('attblink');
    await page.getByRole('button', { name: 'Başla', exact: true }).click();
    for (let round = 0; round < 10; round += 1) {
      const digits = [];
      let last = null;
      for (let guard = 0; guard < 200; guard += 1) {
        const now = await page.evaluate(() => {
          const el = document.querySelector('.lx-blink-item');
          return { i: el?.getAttribute('data-lx-item') ?? null, c: el?.textContent ?? null, recall: !!document.querySelector('.lx-blink-recall') };
        });
        if (now.recall) break;
        if (now.i !== null && now.i !== last) { last = now.i; if (/\d/.test(now.c)) digits.push(now.c); }
        await page.clock.runFor(100);
      }
      for (const d of digits) await page.locator('.lx-blink-digit', { hasText: d }).click();
      await page.getByRole('button', { name: 'Yanıtı Kontrol Et' }).click();
    }
    await page.getByText('Çalışmayı tamamladın').waitFor();
    const [r] = await stored(page, 'Dikkat Körlüğü');
    assert.equal(r.attentionScore, 100);
    assert.equal(r.highestTargetCount, 5);
    assert.deepEqual(problems, []);
    await context.close();
  });

  it('leaving a stream mid-run stores nothing and leaves no frame loop', async () => {
    const { page, context, problems } = await openFree('attblink');
    await page.getByRole('button', { name: 'Başla', exact: true }).click();
    await page.clock.runFor(1000);
    await page.keyboard.press('Escape');
    await page.waitForSelector('#lx-home-title');
    await page.clock.runFor(30000);
    assert.equal((await stored(page, 'Dikkat Körlüğü')).length, 0);
    assert.deepEqual(problems, []);
    await context.close();
  });
});
