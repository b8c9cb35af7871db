// The guided and tempo exercises in the built document: each driven like a student from
// its setup to the record the shell's intake stores, a window resized and a run left in
// the middle, and programme days 22, 23 and 25 walked through these real modules (steps
// of exercises built elsewhere are saved through the shell's own save operation).
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, openStudent } from './helpers.mjs';
import { browser, url, useServedDocument } from './harness.mjs';

useServedDocument();

const sessions = (page) => page.evaluate(() => window.LXShell.getState().allData['ogr-1'].sessions);
const go = (page, key) => page.evaluate((k) => window.LXShell.setMod(k), key);

async function start() {
  const opened = await openPage(browser, url);
  await opened.page.clock.install({ time: new Date(2026, 10, 5, 9, 0) });
  await openStudent(opened.page);
  return opened;
}

/** Advances the fake clock until the locator shows up. */
async function runUntil(page, locator, step = 5000, limit = 120) {
  for (let i = 0; i < limit && (await locator.count()) === 0; i += 1) await page.clock.runFor(step);
  await locator.first().waitFor({ timeout: 2000 });
}

/** Prediction typed with the keyboard, every keyword round picked by mouse, then the text opens. */
async function throughLoop(page, prediction = 'Sanırım deniz kıyısında bir köy anlatılacak.') {
  await page.getByText('📌 Başlık & İlk Cümle').waitFor();
  await page.getByLabel('Tahminin').focus();
  await page.keyboard.type(prediction);
  await page.getByRole('button', { name: 'Devam → Anahtar Kelime' }).click();
  const ready = page.getByRole('button', { name: 'Hazırım · Metni Aç' });
  for (let i = 0; i < 12 && (await ready.count()) === 0; i += 1) {
    await page.locator('.lx-kw-choice').first().click();
    await page.clock.runFor(700);
  }
  await ready.focus();
  await page.keyboard.press('Enter');
}

async function answerEverything(page) {
  const groups = page.locator('.lx-question');
  await groups.first().waitFor();
  const n = await groups.count();
  for (let i = 0; i < n; i += 1) await groups.nth(i).locator('button').first().click();
}

async function retellAndQuiz(page) {
  const box = page.getByLabel('Ne hatırlıyorsun?');
  await runUntil(page, box);
  await box.focus();
  await page.keyboard.type('Köyde yaşayanlar denizi çok seviyor ve her sabah balığa çıkıyordu');
  await page.getByRole('button', { name: '✓ Eğitimciye Göster' }).click();
  await page.getByText('🎓 Eğitimci kontrol:').waitFor();
  await answerEverything(page);
  await page.getByRole('button', { name: '✓ Gönder' }).click();
  await page.getByRole('button', { name: 'Kaydet ve bitir' }).click();
}

const LOOP_FIELDS = (s) => {
  assert.equal(typeof s.comp, 'number');
  assert.equal(s.comprehension, s.comp);
  assert.match(s.date, /^\d\d\.\d\d\.\d{4}$/);
  assert.ok(s.title && s.grade);
};

describe('each exercise, driven from its setup to the stored record', () => {
  it('guided, column, rhythm and line-scan reading run the loop and are stored with their fields', async () => {
    const { page, context, problems } = await start();
    const cases = [
      { key: 'pointer', setup: async () => { await page.getByRole('button', { name: 'Çizgi Rehberi' }).click(); await page.getByRole('button', { name: /^Uzman/ }).click(); },
        running: '.lx-guided-row-current', check: (s) => { assert.equal(s.module, 'Pointer Dorad'); assert.equal(s.guideMode, 'legacy_pointer'); assert.equal(s.targetWpm, 480); assert.equal(s.guideStrength, 1); } },
      { key: 'column', setup: async () => { await page.getByRole('button', { name: '4 kelime' }).click(); await page.getByRole('button', { name: /^Uzman/ }).click(); },
        running: '[data-lx-column="current"]', check: (s) => { assert.equal(s.module, 'Sütun Dorad'); assert.equal(s.columnWords, 4); assert.equal(s.readingFlowVersion, 'column_predict_keywords_retell_quiz_v1'); assert.ok(s.retellWords >= 5); assert.ok(s.selectedKeywords.length > 0); } },
      { key: 'rhythm', setup: async () => { await page.getByRole('button', { name: '3 kelime (ileri)' }).click(); },
        running: '.lx-rhythm-on', check: (s) => { assert.equal(s.module, 'Ritim Dorad'); assert.equal(s.wordsPerBeat, 3); assert.equal(s.rhythmBpm, 150); assert.equal(s.automaticSelection, false); } },
      { key: 'linescan', setup: async () => { await page.getByRole('button', { name: 'Çok Hızlı · 80 BPM' }).click(); },
        running: '[data-lx-scan-mark="first"]', check: (s) => { assert.equal(s.module, 'Satır Tarama'); assert.equal(s.bpm, 80); assert.equal(s.completed, true); assert.ok(s.seconds > 0); assert.ok(s.displayTempoWpm > 0); } },
    ];
    for (const c of cases) {
      await go(page, c.key);
      await c.setup();
      await page.getByRole('button', { name: /Başlat → Öngörü/ }).click();
      await throughLoop(page);
      await page.locator(c.running).first().waitFor();
      await retellAndQuiz(page);
      await page.waitForFunction(() => window.LXShell.getState().moduleKey === 'home');
      const s = (await sessions(page)).at(-1);
      LOOP_FIELDS(s);
      assert.equal(s.prediction, 'Sanırım deniz kıyısında bir köy anlatılacak.');
      // Outside the programme the shell keeps no speed.
      assert.equal(s.activityOrigin, 'manual');
      c.check(s);
    }
    assert.equal((await sessions(page)).length, 4);
    assert.deepEqual(problems, []);
    await context.close();
  });

  it('band reading in mask mode and the speed ladder are stored with their fields', async () => {
    const { page, context, problems } = await start();
    await go(page, 'band');
    await page.getByLabel('Maske Modu — sadece aktif satır görünür').check();
    await page.getByRole('button', { name: /^Uzman/ }).click();
    await page.getByRole('button', { name: '▶ Okumaya Başla' }).click();
    await page.locator('.lx-band-active').waitFor();
    assert.ok((await page.locator('.lx-band-bar').count()) >= 1);
    await runUntil(page, page.locator('.lx-quiz'));
    await answerEverything(page);
    await page.getByRole('button', { name: '✓ Gönder' }).click();
    await page.getByRole('button', { name: 'Kaydet ve bitir' }).click();
    await page.waitForFunction(() => window.LXShell.getState().moduleKey === 'home');
    const band = (await sessions(page)).at(-1);
    assert.equal(band.module, 'Bant Dorad');
    LOOP_FIELDS(band);

    await go(page, 'ladder');
    await page.getByText('Üst tempo: 180 KDK').waitFor();
    await page.getByRole('button', { name: 'Başla', exact: true }).click();
    // The status line is running chrome: a quiet surface hides it while the text moves.
    const status = page.locator('.lx-ladder-status');
    await status.waitFor({ state: 'attached' });
    assert.match(await status.textContent(), /^1\. okuma \/ 2\d+ KDK$/);
    for (let i = 0; i < 60 && !/^2\./.test(await status.textContent()); i += 1) await page.clock.runFor(5000);
    assert.match(await status.textContent(), /^2\. okuma \/ 2/);
    await runUntil(page, page.getByText('İki okumayı tamamladın'));
    await page.getByText(/^Son antrenman temposu: \d+ KDK$/).waitFor();
    const s = (await sessions(page)).at(-1);
    assert.equal(s.module, 'Hız Merdiveni');
    assert.deepEqual([s.wpm, s.comp, s.trainingOnly, s.completionOnly, s.completed, s.lapsCompleted], [0, null, true, true, true, 2]);
    assert.equal(s.ladderTargetWpm, 180);
    assert.ok(s.ladderPeakWpm > s.ladderBaseWpm && s.ladderPeakWpm <= 180, `${s.ladderBaseWpm} → ${s.ladderPeakWpm}`);
    assert.equal(s.displayTempoWpm, s.ladderPeakWpm);
    assert.ok(s.completedReadingWords > 0 && s.elapsedSeconds > 30);
    assert.equal(s.tempoVersion, 'two_laps_30s_20pct_target_cap_v1');
    await page.getByRole('button', { name: 'Menüye dön' }).click();
    await page.waitForFunction(() => window.LXShell.getState().moduleKey === 'home');
    assert.deepEqual(problems, []);
    await context.close();
  });
});

describe('bad input and leaving', () => {
  it('a window resized during a guided run re-wraps and goes on; Escape mid-run leaves nothing behind', async () => {
    const { page, context, problems } = await start();
    await go(page, 'pointer');
    await page.getByRole('button', { name: /Başlat → Öngörü/ }).click();
    await throughLoop(page, '');
    await page.locator('.lx-guided-unit-current').waitFor();
    await page.clock.runFor(6000);
    const before = await page.locator('.lx-guided-unit-current').textContent();
    const wide = await page.locator('.lx-guided-row').count();
    await page.setViewportSize({ width: 760, height: 700 });
    // The resize reaches the page with its next rendering frames.
    let narrow = wide;
    for (let i = 0; i < 40 && narrow === wide; i += 1) {
      await page.clock.runFor(50);
      narrow = await page.locator('.lx-guided-row').count();
    }
    assert.ok(narrow > wide, `rows ${wide} → ${narrow}`);
    const after = await page.locator('.lx-guided-unit-current').textContent();
    assert.ok(after.split(' ').includes(before.split(' ')[0]) || before.includes(after.split(' ')[0]), `${before} → ${after}`);
    // Rows never run wider than the text area.
    const overflow = await page.locator('.lx-guided-stage').evaluate((el) => el.scrollWidth - el.clientWidth);
    assert.ok(overflow <= 1, `overflow ${overflow}`);
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: /Başlat → Öngörü/ }).waitFor();
    await page.clock.runFor(60000);
    assert.deepEqual(await sessions(page), []);

    // Line scanning keeps its current row through a re-wrap.
    await page.setViewportSize({ width: 1280, height: 820 });
    await go(page, 'linescan');
    await page.getByRole('button', { name: 'Normal · 40 BPM' }).click();
    await page.getByRole('button', { name: /Başlat → Öngörü/ }).click();
    await throughLoop(page, '');
    await page.clock.runFor(7600);
    const row = await page.locator('[data-lx-scan-current="true"] .lx-scan-word').first().textContent();
    const scanRows = await page.locator('.lx-scan-row').count();
    await page.setViewportSize({ width: 760, height: 700 });
    for (let i = 0; i < 40 && (await page.locator('.lx-scan-row').count()) === scanRows; i += 1) await page.clock.runFor(20);
    const current = await page.locator('[data-lx-scan-current="true"]').textContent();
    assert.ok(current.includes(row.trim()), `${row} not in ${current}`);
    // Enter ends the reading early: the retelling opens.
    await page.locator('.lx-activity-body').focus();
    await page.keyboard.press('Enter');
    await page.getByLabel('Ne hatırlıyorsun?').waitFor();
    assert.deepEqual(problems, []);
    await context.close();
  });

  it('a custom text of one word and a text without questions', async () => {
    const { page, context, problems } = await start();
    await page.evaluate(() => window.LXShell.setCustomTexts([
      { id: 'ct_1', title: 'Tek', grade: 'all', wordCount: 1, isCustom: true, questions: [], lines: ['Deniz.'] },
    ]));
    await go(page, 'column');
    await page.locator('select').selectOption({ label: 'Tek ✏️' });
    await page.getByRole('button', { name: /Başlat → Öngörü/ }).click();
    await page.getByRole('button', { name: 'Atla →' }).click();
    await page.getByText('1/1 · Seçimden sonra yeni üçlü otomatik açılır').waitFor();
    assert.equal(await page.locator('.lx-kw-choice').count(), 3);
    await page.locator('.lx-kw-choice').first().click();
    await page.clock.runFor(700);
    await page.getByRole('button', { name: 'Hazırım · Metni Aç' }).click();
    const box = page.getByLabel('Ne hatırlıyorsun?');
    await runUntil(page, box, 500);
    await box.fill('bir iki üç dört');
    assert.equal(await page.getByRole('button', { name: 'En az 5 kelime yaz (4/5)' }).count(), 1);
    await box.fill('bir iki üç dört beş');
    await page.getByRole('button', { name: '✓ Eğitimciye Göster' }).click();
    assert.equal(await page.getByText('📋 Anlama Soruları').count(), 0);
    await page.getByRole('button', { name: 'Kaydet ve bitir' }).click();
    await page.waitForFunction(() => window.LXShell.getState().moduleKey === 'home');
    const [s] = await sessions(page);
    assert.deepEqual([s.module, s.title, s.comp], ['Sütun Dorad', 'Tek', null]);
    assert.deepEqual(problems, []);
    await context.close();
  });
});

// ------------------------------------------------------------ programme days

const STUDENT = {
  id: 'ogr-1', teacherId: null, teacherName: 'Okurova', name: 'Deniz Yıldız', trainingWpmCap: null,
  workedTextTitles: [], grade: '6-7', gradeLevel: 6, baselineWpm: 140, targetWpm: 180, assignedModules: [],
  schemaVersion: 'lx_reading_center_v1', createdAt: '05.10.2026', createdAtIso: '2026-10-05T08:00:00.000Z',
};
const BASELINE = {
  id: 1, date: '01.11.2026', module: 'Seviye Testi', title: 'Başlangıç', grade: '6-7', wpm: 160, comp: 80, comprehension: 80,
  seconds: 90, wordCount: 240, color: '#2f6f6a', baselineMeasurement: true, activityOrigin: 'baseline',
};
const STAND_IN = {
  eye: { module: 'Göz Egzersizi', durationCompleted: true, eyeAccuracy: 90, bpm: 100, duration: 120 },
  tacho: { module: 'Kelime Tanıma', attentionScore: 82, automaticityAccuracy: 82 },
  magnifier: { module: 'Büyüteç', trainingOnly: true, trialCount: 24, accuracy: 88, attentionScore: 88 },
  dualtask: { module: 'Çift Görev', attentionScore: 80 },
  wordhunt: { module: 'Kelime Avcısı', completed: true },
};

const state = (page) => page.evaluate(() => ({
  mod: window.LXShell.getState().moduleKey,
  step: sessionStorage.getItem('smart_daily_current_step_id'),
  locked: sessionStorage.getItem('smart_daily_locked'),
}));

async function dayPage(completedUpTo) {
  const opened = await openPage(browser, url, {
    init: (n) => {
      const completed = {};
      for (let d = 1; d <= n; d += 1) completed[d] = '01.11.2026';
      localStorage.setItem('smart_daily_program_progress_v2_ogr-1', JSON.stringify({ version: 2, completed }));
    },
    initArg: completedUpTo,
  });
  const { page } = opened;
  await page.clock.install({ time: new Date(2026, 10, 5, 9, 0) });
  await page.waitForSelector('.lx-shell[data-lx-ready="true"]');
  await page.evaluate(([s, b]) => window.LXShell.openStudent(s, { sessions: [b], level: 'orta' }), [STUDENT, BASELINE]);
  await page.waitForSelector('.lx-shell[data-lx-screen="student"]');
  await go(page, 'daily');
  return opened;
}

async function readBlocks(page) {
  await page.getByRole('button', { name: 'Başla', exact: true }).click();
  await runUntil(page, page.locator('.lx-quiz'), 10000);
  await answerEverything(page);
  await page.getByRole('button', { name: '✓ Gönder' }).click();
  await page.getByRole('button', { name: 'Kaydet ve bitir' }).click();
}

async function readFree(page) {
  await page.getByRole('button', { name: 'Başla', exact: true }).click();
  await page.locator('.lx-reading-surface').waitFor();
  await page.clock.fastForward(40000);
  await page.locator('.lx-activity-body').focus();
  await page.keyboard.press('Enter');
  await answerEverything(page);
  await page.getByRole('button', { name: '✓ Gönder' }).click();
  await page.getByRole('button', { name: 'Kaydet ve bitir' }).click();
}

async function runStep(page, mod, n) {
  if (mod === 'fixation') return readBlocks(page);
  if (mod === 'free' || mod === 'transfer') return readFree(page);
  if (['pointer', 'column', 'rhythm', 'linescan'].includes(mod)) {
    await page.getByText('Sıradaki çalışma').first().waitFor();
    await page.getByRole('button', { name: /Başlat → Öngörü/ }).click();
    await throughLoop(page);
    return retellAndQuiz(page);
  }
  if (mod === 'ladder') {
    await page.getByRole('button', { name: 'Başla', exact: true }).click();
    // The result stays for the continue control's hold of 4.5 s: look in smaller steps.
    return runUntil(page, page.getByText('İki okumayı tamamladın'), 2000, 300);
  }
  const r = STAND_IN[mod];
  assert.ok(r, `no stand-in for ${mod}`);
  await page.evaluate((rec) => window.LXShell.addSession({
    id: Date.now(), date: '05.11.2026', grade: '6-7', color: '#2f6f6a', wpm: 0, comp: null, seconds: 60, wordCount: 200, ...rec,
  }), { title: `Çalışma ${n}`, ...r });
}

async function moveOn(page, from) {
  for (let i = 0; i < 40; i += 1) {
    await page.clock.runFor(500);
    const now = await state(page);
    if (now.step !== from.step || now.mod !== from.mod || now.locked !== '1') return;
    const button = page.getByRole('button', { name: 'Devam et' });
    if (await button.count()) await button.click();
  }
  throw new Error(`the continue control did not move on from ${from.step}`);
}

async function walkDay(page) {
  await page.getByRole('button', { name: 'Sıradaki çalışmayı aç' }).click();
  const mods = [];
  for (let n = 1; n <= 14; n += 1) {
    const now = await state(page);
    if (now.locked !== '1') return mods;
    mods.push(now.mod);
    await runStep(page, now.mod, n);
    await moveOn(page, now);
  }
  throw new Error('the day did not end');
}

async function checkDay(page, day, mods, expected) {
  for (const m of expected) assert.ok(mods.includes(m), `day ${day} holds ${m}: ${mods.join(', ')}`);
  await page.getByRole('region', { name: `${day}. günün notu` }).waitFor();
  const stored = (await sessions(page)).filter((s) => s.dailyDay === day);
  const modules = { pointer: 'Pointer Dorad', column: 'Sütun Dorad', rhythm: 'Ritim Dorad', linescan: 'Satır Tarama', ladder: 'Hız Merdiveni' };
  for (const m of expected) {
    const s = stored.find((x) => x.module === modules[m]);
    assert.ok(s, `${modules[m]} stored on day ${day}`);
    assert.equal(s.activityOrigin, 'program');
    assert.ok(s.dailyStepId, 'tied to its step');
    if (m === 'pointer') assert.equal(s.guideMode, 'window');
    if (m === 'rhythm') assert.equal(s.automaticSelection, true);
    if (m === 'linescan') assert.ok(s.displayTempoWpm >= 40 && s.learningDecision, 'line scan judged by its tempo');
    if (m !== 'ladder' && m !== 'linescan') assert.ok(s.wpm > 0 && s.learningDecision, `${m} judged`);
  }
}

describe('programme days through the guided modules', () => {
  it('days 22 and 23 are walked step by step; the continue control moves on after each', async () => {
    const { page, context, problems } = await dayPage(21);
    const alerts = [];
    page.on('dialog', (d) => { alerts.push(d.message()); void d.accept(); });
    const day22 = await walkDay(page);
    await checkDay(page, 22, day22, ['pointer', 'column', 'ladder']);
    await page.getByRole('button', { name: 'Sıradaki güne geç' }).click();
    await page.getByText('SIRADAKİ ÇALIŞMA').waitFor();
    const day23 = await walkDay(page);
    await checkDay(page, 23, day23, ['pointer', 'rhythm']);
    assert.deepEqual(alerts, []);
    assert.deepEqual(problems, []);
    await context.close();
  });

  it('day 25 is walked through line scanning and the ladder', async () => {
    const { page, context, problems } = await dayPage(24);
    const day25 = await walkDay(page);
    await checkDay(page, 25, day25, ['pointer', 'linescan', 'ladder']);
    assert.deepEqual(problems, []);
    await context.close();
  });
});
