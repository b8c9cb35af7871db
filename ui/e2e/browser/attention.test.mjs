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

/**
 * Records every item a stream draws: the text of `selector` each time it changes, in order.
 * Read back with `takeItems`.
 */
async function watchItems(page, selector) {
  await page.evaluate((sel) => {
    window.__lxItems = [];
    window.__lxObserver?.disconnect();
    let last = null;
    window.__lxObserver = new MutationObserver(() => {
      const el = document.querySelector(sel);
      const now = el ? `${el.getAttribute('data-lx-item') ?? ''}|${el.textContent}` : null;
      if (now !== null && now !== last) window.__lxItems.push(el.textContent);
      last = now;
    });
    window.__lxObserver.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  }, selector);
}
const takeItems = (page) => page.evaluate(() => { const out = window.__lxItems; window.__lxItems = []; return out; });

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
    await page.clock.pauseAt(new Date(2026, 10, 5, 9, 5));
    await watchItems(page, '.lx-blink-item');
    await page.getByRole('button', { name: 'Başla', exact: true }).click();
    for (let round = 0; round < 10; round += 1) {
      if (round > 0) await watchItems(page, '.lx-blink-item');
      await page.clock.runFor(16 * 260 + 50);
      await page.locator('.lx-blink-recall').waitFor();
      const digits = (await takeItems(page)).filter((c) => /\d/.test(c));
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

describe('eye-span exercises and the longer attention exercises', () => {
  it('saccade: the lit side by arrow keys and clicks, saved from the result screen', async () => {
    const { page, context, problems } = await openFree('saccade');
    await page.clock.pauseAt(new Date(2026, 10, 5, 9, 5));
    await page.getByRole('button', { name: /Kolay/ }).click();
    await page.getByRole('button', { name: '▶ Başlat (20 tur)' }).click();
    for (let round = 0; round < 20; round += 1) {
      let side = null;
      for (let g = 0; g < 100 && !side; g += 1) {
        await page.clock.runFor(50);
        side = await page.evaluate(() => {
          const halves = [...document.querySelectorAll('.lx-saccade-half')];
          const i = halves.findIndex((h) => h.querySelector('[data-lx-lit="true"]'));
          return i < 0 ? null : i === 0 ? 'left' : 'right';
        });
      }
      if (round % 2) await page.keyboard.press(side === 'left' ? 'ArrowLeft' : 'ArrowRight');
      else await page.getByRole('button', { name: side === 'left' ? 'Sol' : 'Sağ', exact: true }).click();
    }
    await page.getByText('Doğruluk').waitFor();
    await page.getByRole('button', { name: 'Yeniden çalış' }).waitFor();
    await page.getByRole('button', { name: '✓ Kaydet' }).click();
    await page.getByText('Zorluk').waitFor();
    const [r] = await stored(page, 'Sakkad Hız Testi');
    assert.deepEqual([r.attentionScore, r.correctCount, r.level, r.title], [100, 20, 'easy', 'Sağ-Sol Görsel Tepki — Kolay']);
    assert.ok(r.reactionTime > 0 && r.reactionTime < 100, `mean ${r.reactionTime}`);
    assert.equal((await stored(page, 'Sakkad Hız Testi')).length, 1);
    assert.deepEqual(problems, []);
    await context.close();
  });

  it('focus expansion: the character typed and the last shape picked, fifteen rounds, saved once', async () => {
    const { page, context, problems } = await openFree('focusexp');
    await page.clock.pauseAt(new Date(2026, 10, 5, 9, 5));
    await page.getByRole('button', { name: '▶ Başlat (15 tur)' }).click();
    for (let round = 0; round < 15; round += 1) {
      let seen = null;
      for (let g = 0; g < 100 && !seen; g += 1) {
        await page.clock.runFor(40);
        seen = await page.evaluate(() => document.querySelector('[data-lx-char]')?.textContent ?? null);
      }
      await page.clock.runFor(700);
      const last = await page.locator('.lx-focus-center').textContent();
      await page.clock.runFor(700);
      await page.locator('#lx-focus-input').fill(seen.toLocaleLowerCase('tr-TR'));
      await page.getByRole('button', { name: last, exact: true }).click();
      await page.locator('#lx-focus-input').press('Enter');
      await page.clock.runFor(1000);
    }
    await page.getByRole('button', { name: '✓ Kaydet' }).click();
    await page.getByRole('button', { name: '✓ Kaydedildi · geçiliyor' }).waitFor();
    await page.clock.runFor(1500);
    await page.waitForSelector('#lx-home-title');
    const [r] = await stored(page, 'Odak Genişletme');
    assert.deepEqual([r.attentionScore, r.roundCount, r.level, r.startingSpread, r.peripheralSpread, r.automaticLevel], [100, 15, 'easy', 18, 30, false]);
    assert.deepEqual(problems, []);
    await context.close();
  });

  it('visual span: same or different by arrow keys until two wrong answers, saved once', async () => {
    const { page, context, problems } = await openFree('visspan');
    await page.clock.pauseAt(new Date(2026, 10, 5, 9, 5));
    await page.getByRole('button', { name: 'Başla', exact: true }).click();
    // Six right answers, then two wrong ones.
    for (let k = 0; k < 8; k += 1) {
      await page.clock.runFor(50);
      const letters = await page.evaluate(() => [...document.querySelectorAll('.lx-span-box')].map((b) => b.textContent));
      const same = new Set(letters).size === 1;
      const right = k < 6;
      await page.keyboard.press(same === right ? 'ArrowLeft' : 'ArrowRight');
      await page.keyboard.press('ArrowLeft');
      await page.clock.runFor(750);
    }
    await page.getByText('En yüksek düzey').waitFor();
    await page.getByRole('button', { name: 'Kaydet', exact: true }).click();
    await page.getByRole('button', { name: 'Başla', exact: true }).waitFor();
    const [r] = await stored(page, 'Görme Genişliği');
    assert.deepEqual([r.correctCount, r.roundCount, r.attentionScore, r.maxLevel, r.currentLevel], [6, 8, 75, 3, 2]);
    assert.deepEqual(problems, []);
    await context.close();
  });

  it('symbol scan: thirty sheets marked by mouse and counted by keyboard, saved once', async () => {
    const { page, context, problems } = await openFree('symbolscan');
    await page.getByRole('button', { name: 'Başla', exact: true }).click();
    for (let sheet = 0; sheet < 30; sheet += 1) {
      const target = await page.locator('.lx-sym-target strong').textContent();
      const cells = page.locator('.lx-sym-cell', { hasText: new RegExp(`^${target}$`) });
      const n = await cells.count();
      if (sheet < 2) {
        for (let i = 0; i < n; i += 1) await cells.nth(i).click();
        await page.getByLabel('Kaç tane buldun?').fill(String(n));
        await page.getByLabel('Kaç tane buldun?').press('Enter');
        await page.getByRole('button', { name: 'Sonraki Sayfaya Geç' }).click();
        continue;
      }
      // Later sheets are only counted, typed through the field's own input event in one step.
      await page.evaluate(async ([count, last]) => {
        const input = document.querySelector('.lx-sym-count input');
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, String(count));
        input.dispatchEvent(new Event('input', { bubbles: true }));
        await new Promise((ok) => queueMicrotask(ok));
        input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
        await new Promise((ok) => queueMicrotask(ok));
        [...document.querySelectorAll('button')].find((b) => b.textContent === (last ? 'Çalışmayı Bitir' : 'Sonraki Sayfaya Geç')).click();
      }, [n, sheet === 29]);
      await page.locator('.lx-sym-head strong', { hasText: sheet < 29 ? `Sayfa ${sheet + 2} / 30` : 'x' }).or(page.getByText('Çalışmayı tamamladın')).waitFor();
    }
    await page.getByText('Çalışmayı tamamladın').waitFor();
    const [r] = await stored(page, 'Sembol Satır Tarama');
    assert.equal(r.exactCountPages, 30);
    assert.equal(r.wrongClicks, 0);
    assert.equal(r.perfectPages, 2);
    assert.ok(r.correctTargetClicks >= 16 && r.totalTargets >= 240, JSON.stringify(r));
    assert.deepEqual(problems, []);
    await context.close();
  });

  it('word memory: starts from a stored run of the wrong shape, ten sets, saved once', async () => {
    const { page, context, problems } = await openFree('wordmemory', [{ id: 2, date: '04.11.2026', module: 'Kelime Hafızası', memoryLevelEnd: 'on', memoryFullStreakEnd: {} }]);
    await page.clock.pauseAt(new Date(2026, 10, 5, 9, 5));
    await watchItems(page, '.lx-mem-word');
    await page.getByRole('button', { name: 'Başla', exact: true }).click();
    for (let set = 0; set < 10; set += 1) {
      if (set > 0) await watchItems(page, '.lx-mem-word');
      if (set > 0) await page.getByRole('button', { name: 'Sonraki Set' }).click();
      await page.clock.runFor(15 * 1000 + 100);
      const shown = new Set((await takeItems(page)).filter(Boolean));
      assert.equal(shown.size, 15);
      if (set < 2) {
        const items = page.locator('.lx-mem-item');
        for (let i = 0; i < 15; i += 1) {
          const w = await items.nth(i).locator('.lx-mem-choice').textContent();
          if (shown.has(w)) await items.nth(i).getByRole('button').click();
        }
        await page.getByRole('button', { name: 'Seçimlerimi Kontrol Et' }).click();
      } else {
        // Later sets: the same choices made in one step, to keep the test short.
        await page.evaluate(async (seen) => {
          for (const li of document.querySelectorAll('.lx-mem-item')) if (seen.includes(li.querySelector('.lx-mem-choice').textContent)) li.querySelector('button').click();
          // The marks are drawn before the check reads them.
          for (let i = 0; i < 3; i += 1) await new Promise((ok) => queueMicrotask(ok));
          [...document.querySelectorAll('button')].find((b) => b.textContent === 'Seçimlerimi Kontrol Et').click();
        }, [...shown]);
        await page.getByText('Set Sonucu').waitFor();
      }
      if (set === 9) await page.getByRole('button', { name: 'Çalışmayı Bitir' }).click();
    }
    await page.getByText('Çalışmayı tamamladın').waitFor();
    const [r] = await stored(page, 'Kelime Hafızası').then((l) => l.filter((s) => s.id !== 2));
    assert.deepEqual([r.attentionScore, r.memoryLevelStart, r.memoryLevelEnd, r.fullSuccessSets, r.totalOldWords], [100, 7, 10, 10, 7 * 3 + 10 * 7]);
    assert.deepEqual(problems, []);
    await context.close();
  });
});
