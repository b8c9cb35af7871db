// The eye exercise and the number table in the built document, on a fake clock: a free run
// in each task mode driven by the keyboard to the record the real intake stores, the window
// losing focus and a run left in the middle, a damaged metronome setting, programme day 1
// walked with its real eye steps, and the number table solved by clicks. Screenshots go to
// build/test-results/screenshots.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { openPage, openStudent, uiDir } from './helpers.mjs';
import { browser, url, useServedDocument } from './harness.mjs';

const shots = resolve(uiDir, '..', 'build/test-results/screenshots');
const SIZES = [[1280, 820], [1024, 700]];
before(() => mkdirSync(shots, { recursive: true }));
useServedDocument();

async function shoot(page, name) {
  for (const [w, h] of SIZES) {
    await page.setViewportSize({ width: w, height: h });
    await page.screenshot({ path: resolve(shots, `${name}-${w}x${h}.png`) });
  }
  await page.setViewportSize({ width: 1280, height: 820 });
}

// Counts the metronome's tones: every click is one oscillator.
function countTones() {
  const proto = window.AudioContext?.prototype;
  if (!proto) return;
  const make = proto.createOscillator;
  window.__lxTones = [];
  proto.createOscillator = function createOscillator() {
    window.__lxTones.push(performance.now());
    return make.call(this);
  };
}

const sessions = (page) => page.evaluate(() => window.LXShell.getState().allData['ogr-1']?.sessions ?? []);
/** The symbol on the stage and the page's time, in one look. */
const target = (page) => page.evaluate(() => {
  const e = document.querySelector('[data-lx-eye-target]');
  return e ? { text: e.textContent, visible: e.style.visibility === 'visible', now: performance.now() } : null;
});

/** Presses Enter on a control, as a keyboard user does. */
async function press(page, name) {
  const b = page.getByRole('button', { name, exact: true });
  await b.focus();
  await page.keyboard.press('Enter');
}

/**
 * Plays a run like an attentive student from the preview on: counts the count symbol and
 * presses the space bar on the press symbol, a third of a beat after each jump. `beforeBeat`
 * may act at a beat (e.g. a wrong press). Returns what the student saw.
 */
async function playRun(page, { bpm, beats, mode, beforeBeat }) {
  const beatMs = 60000 / bpm;
  const symbol = async (label) => {
    const card = page.locator('.lx-eye-target-card', { hasText: label });
    return (await card.count()) ? card.locator('.lx-eye-target-symbol').textContent() : null;
  };
  const countSym = await symbol('Bunu say');
  const pressSym = await symbol('Bunda boşluğa bas');
  assert.equal(countSym !== null, mode !== 'press');
  assert.equal(pressSym !== null, mode !== 'count');
  await page.clock.runFor(3000);
  let seen = null;
  for (let i = 0; i < 40 && !seen?.visible; i += 1) { await page.clock.runFor(16); seen = await target(page); }
  assert.ok(seen?.visible, 'the first symbol is drawn');
  const t0 = seen.now;
  let now = seen.now;
  const out = { counted: 0, pressTargets: 0 };
  for (let b = 0; b < beats; b += 1) {
    const wait = Math.round(t0 + b * beatMs + beatMs * 0.3 - now);
    if (wait > 0) await page.clock.runFor(wait);
    const s = await target(page);
    now = s.now;
    assert.ok(s.visible, `beat ${b} is on screen`);
    if (beforeBeat) await beforeBeat(b, s);
    if (s.text === countSym) out.counted += 1;
    if (s.text === pressSym) { out.pressTargets += 1; await page.keyboard.press('Space'); }
  }
  await page.clock.runFor(Math.ceil(beatMs) + 400);
  return out;
}

async function openFreeEye(page, modeLabel) {
  await page.evaluate(() => window.LXShell.setMod('eye'));
  await page.getByText('Görevini seç').waitFor();
  await press(page, modeLabel);
  // 120 beats a minute, set by keyboard on the tempo slider.
  const slider = page.locator('.lx-eye-tempo input');
  await slider.focus();
  await page.keyboard.press('Home');
  for (let i = 0; i < 16; i += 1) await page.keyboard.press('ArrowRight');
  await page.getByText('Hız · 120 ritim/dk').waitFor();
}

describe('free eye exercise', () => {
  it('runs in each task mode by keyboard to the record the intake stores', async () => {
    const { page, context, problems } = await openPage(browser, url, { init: countTones });
    await page.clock.install({ time: new Date(2026, 10, 5, 9, 0) });
    await openStudent(page);
    // Time moves only when the test moves it, so screenshots cannot eat into a run.
    await page.clock.pauseAt(new Date(2026, 10, 5, 9, 5));

    // Count mode: the total typed at the end.
    await openFreeEye(page, 'Hedefi say');
    await shoot(page, 'eye-setup');
    await press(page, 'Başla');
    await page.getByText('Bunu say').waitFor();
    await shoot(page, 'eye-preview');
    const counted = await playRun(page, { bpm: 120, beats: 240, mode: 'count' });
    await page.getByText('Kaç tane gördün?').waitFor();
    await shoot(page, 'eye-quiz');
    await page.keyboard.type(String(counted.counted));
    await page.keyboard.press('Enter');
    await page.getByText('Çalışmanı tamamladın').waitFor();
    await shoot(page, 'eye-result');
    await press(page, 'Kaydet');
    await page.waitForFunction(() => window.LXShell.getState().moduleKey === 'home');

    // Press mode, with one wrong press on a symbol that is not the target.
    await openFreeEye(page, 'Hedefte boşluğa bas');
    await press(page, 'Başla');
    await page.getByText('Bunda boşluğa bas').waitFor();
    const pressSym = await page.locator('.lx-eye-target-card .lx-eye-target-symbol').textContent();
    let wrongDone = false;
    const pressed = await playRun(page, {
      bpm: 120, beats: 240, mode: 'press',
      beforeBeat: async (b, s) => {
        if (!wrongDone && b > 20 && s.text !== pressSym) { wrongDone = true; await page.keyboard.press('Space'); }
      },
    });
    await page.getByText('Çalışmanı tamamladın').waitFor();
    assert.match(await page.locator('[aria-label="Hedefte tepki"]').innerText(), new RegExp(`Doğru: ${pressed.pressTargets} · Kaçan: 0 · Yersiz: 1`));
    await press(page, 'Kaydet');
    await page.waitForFunction(() => window.LXShell.getState().moduleKey === 'home');

    // Dual mode; the window loses focus for a few beats and the clicks pause meanwhile.
    await openFreeEye(page, 'Say ve boşluğa bas');
    await press(page, 'Başla');
    let tonesAtBlur = 0;
    let tonesWhileAway = -1;
    const dual = await playRun(page, {
      bpm: 120, beats: 240, mode: 'dual',
      beforeBeat: async (b) => {
        if (b === 30) { await page.evaluate(() => window.dispatchEvent(new Event('blur'))); tonesAtBlur = await page.evaluate(() => window.__lxTones.length); }
        if (b === 40) {
          tonesWhileAway = (await page.evaluate(() => window.__lxTones.length)) - tonesAtBlur;
          await page.evaluate(() => window.dispatchEvent(new Event('focus')));
        }
      },
    });
    await page.getByText('Kaç tane gördün?').waitFor();
    await page.keyboard.type(String(dual.counted));
    await page.keyboard.press('Enter');
    await page.getByText('Çalışmanı tamamladın').waitFor();
    await press(page, 'Kaydet');
    await page.waitForFunction(() => window.LXShell.getState().moduleKey === 'home');
    const tones = await page.evaluate(() => window.__lxTones.length);
    assert.ok(tonesAtBlur >= 25, `clicks before the focus loss: ${tonesAtBlur}`);
    assert.equal(tonesWhileAway, 0);
    assert.ok(tones > tonesAtBlur + 150, `clicks after focus came back: ${tones - tonesAtBlur}`);

    const saved = (await sessions(page)).filter((s) => s.module === 'Göz Egzersizi');
    assert.equal(saved.length, 3);
    const [c, p, d] = saved;
    for (const s of saved) {
      assert.equal(s.activityOrigin, 'manual');
      assert.equal(s.sessionKind, 'eye_training');
      assert.deepEqual([s.exId, s.bpm, s.duration, s.elapsedSeconds, s.durationCompleted, s.eyeSpeedRule], ['yatay', 120, 120, 120, true, 'manual']);
      assert.equal(s.studentId, 'ogr-1');
      assert.equal(s.reactionWindowMs, 500);
    }
    assert.deepEqual([c.eyeTaskMode, c.targetCount, c.targetGuess, c.attentionScore, c.reactionAccuracy], ['count', counted.counted, counted.counted, 100, null]);
    assert.ok(c.targetCount >= 10 && c.targetCount <= 30);
    assert.deepEqual([p.eyeTaskMode, p.reactionTargetCount, p.reactionHits, p.falseAlarms, p.missedTargets, p.targetCount],
      ['press', pressed.pressTargets, pressed.pressTargets, 1, 0, null]);
    assert.equal(p.reactionAccuracy, Math.round((2 * p.reactionHits / (2 * p.reactionHits + 1)) * 100));
    assert.ok(p.averageReactionMs >= 140 && p.averageReactionMs <= 170, `reaction ${p.averageReactionMs} ms`);
    assert.deepEqual([d.eyeTaskMode, d.targetAccuracy, d.reactionAccuracy, d.attentionScore, d.scoreVersion], ['dual', 100, 100, 100, 'eye_dual_v5']);
    assert.deepEqual(problems, []);
    await context.close();
  });

  it('a run left in the middle stores nothing and falls silent; a damaged setting reads as its defaults', async () => {
    const { page, context, problems } = await openPage(browser, url, {
      init: () => {
        localStorage.setItem('lx_eye_metronome_v1', JSON.stringify({ enabled: 'evet', volume: 'yüksek' }));
        const proto = window.AudioContext?.prototype;
        const make = proto.createOscillator;
        window.__lxTones = [];
        proto.createOscillator = function createOscillator() { window.__lxTones.push(performance.now()); return make.call(this); };
      },
    });
    await page.clock.install({ time: new Date(2026, 10, 5, 9, 0) });
    await openStudent(page);
    // Time moves only when the test moves it, so screenshots cannot eat into a run.
    await page.clock.pauseAt(new Date(2026, 10, 5, 9, 5));
    await page.evaluate(() => window.LXShell.setMod('eye'));
    await page.getByRole('button', { name: 'Ses açık' }).waitFor();
    assert.equal(await page.getByRole('slider', { name: 'Metronom ses düzeyi' }).inputValue(), '35');
    await press(page, 'Başla');
    await page.clock.runFor(3000 + 60000);
    const before = await page.evaluate(() => window.__lxTones.length);
    assert.ok(before > 40, `clicks during the run: ${before}`);
    await page.keyboard.press('Escape');
    await page.getByText('Görevini seç').waitFor();
    await page.clock.runFor(70000);
    assert.equal(await page.evaluate(() => window.__lxTones.length), before);
    assert.equal((await sessions(page)).length, 0);
    // Switching the sound off is stored as a whole setting.
    await press(page, 'Ses açık');
    assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('lx_eye_metronome_v1'))), { enabled: false, volume: 0.35 });
    // A path without a beat sound says so instead of the controls.
    await press(page, '◯ Daire Takip');
    await page.getByText('Bu göz hareketinde metronom kullanılmaz.').waitFor();
    assert.deepEqual(problems, []);
    await context.close();
  });
});

describe('eye exercise without audio', () => {
  it('says so in the metronome panel and runs silently', async () => {
    const { page, context, problems } = await openPage(browser, url, { init: () => { delete window.AudioContext; delete window.webkitAudioContext; } });
    await page.clock.install({ time: new Date(2026, 10, 5, 9, 0) });
    await openStudent(page);
    await page.clock.pauseAt(new Date(2026, 10, 5, 9, 5));
    await page.evaluate(() => window.LXShell.setMod('eye'));
    await press(page, 'Başla');
    await page.clock.runFor(3000 + 2000);
    assert.equal((await target(page))?.text?.length > 0, true);
    await page.keyboard.press('Escape');
    await page.getByRole('status').filter({ hasText: 'Bu bilgisayarda ses desteği kullanılamıyor.' }).waitFor();
    assert.deepEqual(problems, []);
    await context.close();
  });
});

// ------------------------------------------------------------------ programme day 1

const STUDENT = {
  id: 'ogr-1', teacherId: null, teacherName: 'Okurova', name: 'Deniz Yıldız', trainingWpmCap: null,
  workedTextTitles: [], grade: '6-7', gradeLevel: 6, baselineWpm: 140, targetWpm: 180, assignedModules: [],
  schemaVersion: 'lx_reading_center_v1', createdAt: '05.11.2026', createdAtIso: '2026-11-05T08:00:00.000Z',
};

/** What the exercises not built yet would hand over for a step of their module. */
const RESULTS = {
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

const route = (page) => page.evaluate(() => ({
  mod: window.LXShell.getState().moduleKey,
  step: sessionStorage.getItem('smart_daily_current_step_id'),
  locked: sessionStorage.getItem('smart_daily_locked'),
  bpm: Number(sessionStorage.getItem('smart_eye_bpm')),
  duration: Number(sessionStorage.getItem('smart_eye_duration')),
  mode: sessionStorage.getItem('smart_eye_task_mode'),
}));

async function answerEverything(page) {
  const groups = page.locator('.lx-question');
  await groups.first().waitFor();
  const n = await groups.count();
  for (let i = 0; i < n; i += 1) await groups.nth(i).locator('button').first().click();
}

describe('programme day 1', () => {
  it('is walked with its real eye steps; each saves, raises the step flag and the continue control moves on', async () => {
    const { page, context, problems } = await openPage(browser, url);
    const alerts = [];
    page.on('dialog', (d) => { alerts.push(d.message()); void d.accept(); });
    await page.clock.install({ time: new Date(2026, 10, 5, 9, 0) });
    await page.waitForSelector('.lx-shell[data-lx-ready="true"]');
    await page.evaluate((s) => window.LXShell.openStudent(s, { sessions: [], level: null }), STUDENT);
    await page.waitForSelector('.lx-shell[data-lx-screen="student"]');
    await page.clock.pauseAt(new Date(2026, 10, 5, 9, 5));
    await page.evaluate(() => window.LXShell.setMod('daily'));

    // The level test first (the day has no plan without it).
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
    await page.getByRole('button', { name: 'Sıradaki çalışmayı aç' }).click();

    const eyeSteps = [];
    for (let n = 1; n <= 14; n += 1) {
      const now = await route(page);
      if (now.locked !== '1') break;
      if (now.mod === 'eye') {
        eyeSteps.push(now);
        const card = page.locator('[data-lx-eye-locked]');
        await card.waitFor();
        assert.equal(await page.getByText('Görevini seç').count(), 0);
        if (eyeSteps.length === 1) await shoot(page, 'eye-programme-setup');
        await press(page, 'Başla');
        const seen = await playRun(page, { bpm: now.bpm, beats: Math.ceil((now.duration * now.bpm) / 60), mode: now.mode });
        if (now.mode !== 'press') {
          await page.getByText('Kaç tane gördün?').waitFor();
          await page.keyboard.type(String(seen.counted));
          await page.keyboard.press('Enter');
        }
        await page.getByText('Çalışmanı tamamladın').waitFor();
        assert.equal(await page.getByRole('button', { name: 'Yeniden çalış' }).count(), 0);
        await press(page, 'Kaydet');
        await page.getByRole('button', { name: '✓ Kaydedildi' }).waitFor();
        assert.equal(await page.evaluate(() => sessionStorage.getItem('smart_daily_step_done')), '1');
        // The eye result is held for 4500 ms with the continue bar, then the next step opens.
        await page.clock.runFor(600);
        assert.match(await page.locator('[data-lx-continue]').innerText(), /✓ Sonucun kaydedildi/);
        await page.clock.runFor(4400);
      } else {
        const r = RESULTS[now.mod];
        assert.ok(r, `no stand-in result for module ${now.mod}`);
        await page.evaluate((rec) => window.LXShell.addSession({
          id: Date.now(), date: '05.11.2026', grade: '6-7', color: '#2f6f6a', wpm: 0, comp: null, seconds: 60, wordCount: 200, ...rec,
        }), { title: `Çalışma ${n}`, ...r });
        for (let i = 0; i < 20; i += 1) {
          await page.clock.runFor(500);
          const b = page.getByRole('button', { name: 'Devam et' });
          if (await b.count()) { await b.click(); break; }
          const moved = await route(page);
          if (moved.step !== now.step || moved.locked !== '1') break;
        }
      }
      const after = await route(page);
      assert.ok(after.step !== now.step || after.locked !== '1', `moved on from ${now.step}`);
    }

    assert.deepEqual(eyeSteps.map((s) => s.mode), ['count', 'press', 'dual']);
    await page.getByRole('region', { name: '1. günün notu' }).waitFor();
    const eye = (await sessions(page)).filter((s) => s.module === 'Göz Egzersizi');
    assert.equal(eye.length, 3);
    eye.forEach((s, i) => {
      assert.equal(s.dailyDay, 1);
      assert.equal(s.dailyStepId, eyeSteps[i].step);
      assert.equal(s.activityOrigin, 'program');
      assert.equal(s.eyeSpeedRule, 'main_reference_lead_v1');
      assert.equal(s.bpm, eyeSteps[i].bpm);
      assert.equal(s.attentionScore, 100);
      assert.ok(s.speedProfile && s.speedProfile.eyeTrainingBpm > 0);
    });
    assert.deepEqual(alerts, []);
    assert.deepEqual(problems, []);
    await context.close();
  });
});

// ------------------------------------------------------------------ number table

describe('number table', () => {
  it('is solved by clicks from the first click to the stored record', async () => {
    const { page, context, problems } = await openPage(browser, url);
    await page.clock.install({ time: new Date(2026, 10, 5, 9, 0) });
    await openStudent(page);
    // Time moves only when the test moves it, so screenshots cannot eat into a run.
    await page.clock.pauseAt(new Date(2026, 10, 5, 9, 5));
    await page.evaluate(() => window.LXShell.setMod('schulte'));
    await page.getByRole('button', { name: '5×5' }).waitFor();
    await shoot(page, 'schulte-setup');
    await page.getByRole('button', { name: '5×5' }).click();
    const grid = page.getByRole('grid', { name: '5×5 sayı tablosu' });
    await grid.waitFor();
    await grid.getByRole('gridcell', { name: '7', exact: true }).click();
    for (let v = 1; v <= 25; v += 1) {
      await page.clock.runFor(1000);
      await grid.getByRole('gridcell', { name: String(v), exact: true }).click();
      if (v === 12) await shoot(page, 'schulte-board');
    }
    await page.getByText('Tabloyu tamamladın').waitFor();
    await shoot(page, 'schulte-result');
    const figures = await page.locator('.lx-schulte-figures').innerText();
    assert.match(figures, /Süre\s+0:25\.0/);
    assert.match(figures, /Bulunan\s+25\/25/);
    assert.match(figures, /Yanlış\s+1/);
    assert.match(figures, /Bu boyutta en iyi\s+25\.0s/);
    await page.getByRole('button', { name: 'Kaydet' }).click();
    await page.getByRole('button', { name: '✓ Kaydedildi' }).waitFor();
    const s = (await sessions(page)).find((x) => x.module === 'Schulte Tablosu');
    assert.ok(s);
    // Accuracy 25/26 = 96, time score 35/25 → 100: 96 · 0.7 + 100 · 0.3 = 97.
    assert.deepEqual([s.title, s.size, s.wrongCount, s.duration, s.eyeAccuracy, s.attentionScore, s.sessionKind],
      ['5×5 Schulte', 5, 1, 25, 97, 97, 'eye_training']);
    // Escape goes back to the size choice through the registered back action.
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: '13×13' }).waitFor();
    assert.deepEqual(problems, []);
    await context.close();
  });
});
