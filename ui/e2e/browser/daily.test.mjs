// A whole programme day in the built document: the level test, block reading and the
// free reading modules hand their results to the shell; steps whose exercises are not
// built yet are saved through the shell's own save operation. The continue control leads
// from step to step, the day completes with its closing card, the next day opens, and a
// third day on the same calendar day is refused until the date changes.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from './helpers.mjs';
import { browser, url, useServedDocument } from './harness.mjs';

useServedDocument();

const STUDENT = {
  id: 'ogr-1', teacherId: null, teacherName: 'Okurova', name: 'Deniz Yıldız', trainingWpmCap: null,
  workedTextTitles: [], grade: '6-7', gradeLevel: 6, baselineWpm: 140, targetWpm: 180, assignedModules: [],
  schemaVersion: 'lx_reading_center_v1', createdAt: '05.11.2026', createdAtIso: '2026-11-05T08:00:00.000Z',
};

const state = (page) => page.evaluate(() => ({
  mod: window.LXShell.getState().moduleKey,
  step: sessionStorage.getItem('smart_daily_current_step_id'),
  locked: sessionStorage.getItem('smart_daily_locked'),
}));
const sessions = (page) => page.evaluate(() => window.LXShell.getState().allData['ogr-1'].sessions);

/** What a not-yet-built exercise would hand over for a step of the given module. */
const RESULTS = {
  eye: { module: 'Göz Egzersizi', durationCompleted: true, eyeAccuracy: 90, bpm: 100, duration: 120 },
  tacho: { module: 'Kelime Tanıma', attentionScore: 82, automaticityAccuracy: 82 },
  motiondual: { module: 'Hareketli Çift Görev', attentionScore: 75 },
  magnifier: { module: 'Büyüteç', trainingOnly: true, trialCount: 24, accuracy: 88, attentionScore: 88 },
  dualtask: { module: 'Çift Görev', attentionScore: 80 },
  wordhunt: { module: 'Kelime Avcısı', completed: true },
  column: { module: 'Sütun Dorad', wpm: 150, comp: 80, seconds: 80 },
  fixation: { module: 'Blok Dorad', wpm: 160, comp: 80, seconds: 80 },
  pointer: { module: 'Pointer Dorad', wpm: 160, comp: 80, seconds: 80 },
  transfer: { module: 'Doğal Metne Aktarım', wpm: 150, comp: 80, seconds: 80 },
  free: { module: 'Serbest Test', wpm: 150, comp: 80, seconds: 80 },
};

async function saveThroughShell(page, mod, n) {
  const r = RESULTS[mod];
  assert.ok(r, `no stand-in result for module ${mod}`);
  await page.evaluate((rec) => window.LXShell.addSession({
    id: Date.now(), date: '05.11.2026', grade: '6-7', color: '#2f6f6a', wpm: 0, comp: null, seconds: 60, wordCount: 200, ...rec,
  }), { title: `Çalışma ${n}`, ...r });
}

async function answerEverything(page) {
  const groups = page.locator('.lx-question');
  await groups.first().waitFor();
  const n = await groups.count();
  for (let i = 0; i < n; i += 1) await groups.nth(i).locator('button').first().click();
}

/** Block reading of the open step, paced by the fake clock, to its quiz and save. */
async function readBlocks(page) {
  await page.getByRole('button', { name: 'Başla', exact: true }).click();
  await page.locator('.lx-block-group').waitFor();
  for (let i = 0; i < 40 && (await page.locator('.lx-quiz').count()) === 0; i += 1) await page.clock.runFor(10000);
  await answerEverything(page);
  await page.getByRole('button', { name: '✓ Gönder' }).click();
  await page.getByRole('button', { name: 'Kaydet ve bitir' }).click();
}

/** The free reading module (transfer reading or the day's pulse) on its locked text. */
async function readFree(page) {
  await page.getByRole('button', { name: 'Başla', exact: true }).click();
  await page.locator('.lx-reading-surface').waitFor();
  await page.clock.fastForward(40000);
  await page.locator('.lx-activity-body').focus();
  await page.keyboard.press('Enter');
  await page.getByText('📝 Anlama Soruları').waitFor();
  await answerEverything(page);
  await page.getByRole('button', { name: '✓ Gönder' }).click();
  await page.getByRole('button', { name: 'Kaydet ve bitir' }).click();
}

/** Word recognition of the open step: every round answered with its first choice, then saved. */
async function playTacho(page) {
  await page.getByRole('button', { name: 'Başla', exact: true }).click();
  for (let r = 0; r < 30; r += 1) {
    const option = page.locator('.lx-tacho-option:not([disabled])').first();
    for (let i = 0; i < 40 && (await option.count()) === 0; i += 1) await page.clock.runFor(100);
    await option.click();
    await page.clock.runFor(950);
  }
  await page.getByRole('button', { name: 'Kaydet ve devam et' }).click();
}

/** The word hunt of the open step: every target word clicked in the text. */
async function huntWords(page) {
  await page.getByRole('button', { name: '▶ Avı Başlat' }).click();
  const targets = await page.locator('.lx-hunt-targets li').allTextContents();
  const words = page.locator('.lx-hunt-word');
  const all = await words.allTextContents();
  for (const t of targets) await words.nth(all.indexOf(t)).click();
  await page.getByText('Av tamamlandı').waitFor();
  return targets.length;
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

/** Works through the open day until the route closes; real modules where they exist. */
async function walkDay(page, { real, words = real }) {
  const done = [];
  for (let n = 1; n <= 14; n += 1) {
    const now = await state(page);
    if (now.locked !== '1') return done;
    done.push(now.step);
    if (real && now.mod === 'fixation') await readBlocks(page);
    else if (real && (now.mod === 'free' || now.mod === 'transfer')) await readFree(page);
    else if (words && now.mod === 'tacho') await playTacho(page);
    else if (words && now.mod === 'wordhunt') await huntWords(page);
    else await saveThroughShell(page, now.mod, n);
    await moveOn(page, now);
  }
  throw new Error('the day did not end');
}

describe('a programme day', () => {
  it('is walked step by step, completes with its closing card, opens the next day and refuses a third one today', async () => {
    const { page, context, problems } = await openPage(browser, url);
    const alerts = [];
    page.on('dialog', (d) => { alerts.push(d.message()); void d.accept(); });
    await page.clock.install({ time: new Date(2026, 10, 5, 9, 0) });
    await page.waitForSelector('.lx-shell[data-lx-ready="true"]');
    await page.evaluate((s) => window.LXShell.openStudent(s, { sessions: [], level: null }), STUDENT);
    await page.waitForSelector('.lx-shell[data-lx-screen="student"]');
    await page.evaluate(() => window.LXShell.setMod('daily'));

    // Without programme work the day is the level test alone, taken in the real module.
    await page.getByRole('button', { name: 'Sıradaki çalışmayı aç' }).click();
    await page.getByRole('button', { name: '6. Sınıf' }).click();
    await page.getByRole('button', { name: '▶ Teste Başla' }).click();
    await page.clock.fastForward(60000);
    await page.locator('.lx-activity-body').focus();
    await page.keyboard.press('Enter');
    await page.getByRole('button', { name: /yanıt$/ }).click();
    await answerEverything(page);
    await page.getByRole('button', { name: '✓ Sonuçları Gör' }).click();
    await page.getByRole('button', { name: '💾 Sonucu Kaydet' }).click();
    await page.waitForFunction(() => window.LXShell.getState().moduleKey === 'daily');

    // Day 1 now has its full plan.
    await page.getByText('SIRADAKİ ÇALIŞMA').waitFor();
    const planned = await page.locator('.lx-step').count();
    assert.ok(planned > 5, `day 1 has ${planned} steps`);
    await page.getByRole('button', { name: 'Sıradaki çalışmayı aç' }).click();
    const first = await state(page);
    assert.deepEqual([first.mod, first.locked], ['eye', '1']);

    // An eye result is held with the bar and moves on by itself after 4500 ms.
    await saveThroughShell(page, 'eye', 0);
    await page.clock.runFor(600);
    const bar = page.locator('[data-lx-continue]');
    assert.match(await bar.innerText(), /✓ Sonucun kaydedildi/);
    assert.match(await bar.innerText(), /sıradaki çalışma \d sn sonra açılacak/);
    await page.clock.runFor(4000);
    const second = await state(page);
    assert.notEqual(second.step, first.step);

    const walked = [first.step, ...(await walkDay(page, { real: true }))];
    assert.equal(walked.length, planned);
    assert.equal(new Set(walked).size, planned, 'every step once');

    // The day is completed: route closed, closing card, next day offered.
    await page.waitForFunction(() => window.LXShell.getState().moduleKey === 'daily');
    const card = page.getByRole('region', { name: '1. günün notu' });
    await card.waitFor();
    assert.match(await card.innerText(), /Yeni bir metinde yeniden buluşacağız\./);
    const stored = await page.evaluate(() => ({
      progress: JSON.parse(localStorage.getItem('smart_daily_program_progress_v2_ogr-1')),
      snapshot: JSON.parse(localStorage.getItem('smart_daily_closing_v1_ogr-1_day_1_complete')),
      locked: sessionStorage.getItem('smart_daily_locked'),
    }));
    assert.deepEqual(stored.progress, { version: 2, completed: { 1: '05.11.2026' } });
    assert.equal(stored.snapshot.version, 1);
    assert.equal(stored.locked, null);
    const day1 = (await sessions(page)).filter((s) => s.dailyDay === 1);
    const tacho = day1.find((x) => x.module === 'Kelime Tanıma');
    assert.ok(tacho && tacho.roundCount === 30 && tacho.automaticSelection === true && tacho.activityOrigin === 'program', 'word recognition saved by its module');
    for (const module of ['Blok Dorad', 'Doğal Metne Aktarım', 'Serbest Test']) {
      const s = day1.find((x) => x.module === module);
      assert.ok(s, `${module} saved by its module`);
      assert.equal(s.activityOrigin, 'program');
      assert.ok(s.wpm > 0 && typeof s.comp === 'number' && s.learningDecision, `${module} judged`);
    }
    assert.equal(day1.find((s) => s.module === 'Serbest Test').assessmentRole, 'pulse');

    // Day 2 opens at once and is walked through the shell's save.
    await page.getByRole('button', { name: 'Sıradaki güne geç' }).click();
    await page.getByText('SIRADAKİ ÇALIŞMA').waitFor();
    assert.equal(await page.locator('.lx-daypicker-current').first().textContent(), '2. Gün');
    await page.getByRole('button', { name: 'Sıradaki çalışmayı aç' }).click();
    await walkDay(page, { real: false, words: true });
    await page.getByRole('region', { name: '2. günün notu' }).waitFor();
    // The day's word hunt ran on day 1's text.
    const all = await sessions(page);
    const hunt = all.find((x) => x.dailyDay === 2 && x.module === 'Kelime Avcısı');
    assert.ok(hunt, 'word hunt saved by its module');
    assert.deepEqual([hunt.targetCount, hunt.foundCount, hunt.accuracy, hunt.huntMode, hunt.automaticSelection], [15, 15, 100, 'random', true]);
    const day1Titles = all.filter((x) => x.dailyDay === 1).map((x) => x.title);
    assert.ok(day1Titles.includes(hunt.title), `"${hunt.title}" among day 1's texts`);
    await page.getByText('Sıradaki gün yarın açılacak.').waitFor();
    assert.equal(await page.getByRole('button', { name: 'Sıradaki güne geç' }).count(), 0);

    // A third day on the same calendar day is refused; the finished days stay open.
    const day3 = page.locator('.lx-day[data-day="3"]');
    assert.equal(await day3.getAttribute('title'), '3. Gün · Yarın açılır');
    assert.equal(await day3.isDisabled(), true);
    assert.equal(await page.locator('.lx-day[data-day="1"]').isDisabled(), false);
    const refused = await page.evaluate(() => { const s = window.LXShell.getState(); return s.moduleKey; });
    assert.equal(refused, 'daily');

    // The next morning day 3 is ready.
    await page.clock.setSystemTime(new Date(2026, 10, 6, 8, 0));
    await page.evaluate(() => window.LXShell.setMod('home'));
    await page.evaluate(() => window.LXShell.setMod('daily'));
    await page.getByText('SIRADAKİ ÇALIŞMA').waitFor();
    assert.equal(await page.locator('.lx-daypicker-current').first().textContent(), '3. Gün');
    assert.equal(await page.locator('.lx-day[data-day="3"]').getAttribute('title'), '3. Gün · Hazır');

    assert.deepEqual(alerts, []);
    assert.deepEqual(problems, []);
    await context.close();
  });
});
