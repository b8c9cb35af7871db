// The two picture exercises in the built document, driven like a student: complete the pattern
// by clicks and by the keys 1–4, follow and remember by the space bar and the code keys, each
// to the record stored by the shell's own intake; the failures of their pictures; and a
// programme day whose plan holds follow-and-remember, walked through it.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { openPage, uiDir } from './helpers.mjs';
import { browser, url, useServedDocument } from './harness.mjs';
import { moveOn, routeState, saveThroughShell } from './programmeDay.mjs';

useServedDocument();

const repo = resolve(uiDir, '..');
const BANK = JSON.parse(readFileSync(resolve(uiDir, 'modules/attention/pattern/patternBank.json'), 'utf8'));
const STUDENT = {
  id: 'ogr-1', teacherId: null, teacherName: 'Okurova', name: 'Deniz Yıldız', trainingWpmCap: null,
  workedTextTitles: [], grade: '6-7', gradeLevel: 6, baselineWpm: 140, targetWpm: 180, assignedModules: [],
  schemaVersion: 'lx_reading_center_v1', createdAt: '04.11.2026', createdAtIso: '2026-11-04T08:00:00.000Z',
};
const LEVEL_TEST = { id: 1, date: '04.11.2026', module: 'Seviye Testi', wpm: 140, comp: 80, baselineMeasurement: true, grade: '6-7', title: 'Ölçüm', dailyDay: 1, activityOrigin: 'program' };
const sessions = (page) => page.evaluate(() => window.LXShell.getState().allData['ogr-1'].sessions);

/** Serves "./lx-assets/…" from assets/pictures, as the host and the results service do; `refuse` names pictures that fail. */
async function servePictures(page, refuse = () => false) {
  await page.route('**/lx-assets/**', (route) => {
    const rel = new URL(route.request().url()).pathname.replace(/^\/lx-assets\//, '');
    if (refuse(rel) || rel.includes('..')) return route.fulfill({ status: 404, body: '' });
    return route.fulfill({ status: 200, contentType: 'image/webp', body: readFileSync(resolve(repo, 'assets/pictures', rel)) });
  });
}

async function open(page, { previous = [] } = {}) {
  await page.clock.install({ time: new Date(2026, 10, 5, 9, 0) });
  await page.waitForSelector('.lx-shell[data-lx-ready="true"]');
  await page.evaluate(([s, list]) => window.LXShell.openStudent(s, { sessions: list, level: null }), [STUDENT, [LEVEL_TEST, ...previous]]);
  await page.waitForSelector('.lx-shell[data-lx-screen="student"]');
}

/** Display place (0 … 3) of the piece cut at the hole's corner in the round on screen. */
const rightPlace = (page) => page.evaluate((bank) => {
  const src = document.querySelector('.lx-pattern-board image')?.getAttribute('href');
  const q = bank.find((b) => b.image === src);
  return [...document.querySelectorAll('.lx-pattern-piece svg')].findIndex((svg) => svg.getAttribute('viewBox') === `${q.target.x} ${q.target.y} 160 160`);
}, BANK);
const patternRound = (page) => page.evaluate(() => Number(document.querySelector('.lx-pattern')?.getAttribute('data-lx-round')));

describe('complete the pattern', () => {
  it('is played to the end by clicks and by the keys 1–4; the record is stored by the intake', async () => {
    const { page, context, problems } = await openPage(browser, url);
    await servePictures(page);
    await open(page);
    await page.evaluate(() => window.LXShell.setMod('patternpiece'));
    await page.locator('.lx-pattern-stage[data-lx-ready="true"]').waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.classList.contains('lx-pattern-stage')), true);
    for (let n = 1; n <= 75; n += 1) {
      await page.locator('.lx-pattern-stage[data-lx-ready="true"]').waitFor();
      assert.equal(await patternRound(page), n);
      const right = await rightPlace(page);
      assert.ok(right >= 0, `round ${n}: no piece at the hole's corner`);
      if (n <= 3) {
        // One wrong piece by the key of its place, one by a click: the round is missed once.
        const wrong = [0, 1, 2, 3].filter((i) => i !== right);
        await page.keyboard.press(String(wrong[0] + 1));
        await page.locator('.lx-pattern-piece[data-lx-mark="wrong"]').waitFor();
        await page.clock.runFor(700);
        await page.locator('.lx-pattern-piece').nth(wrong[1]).click();
        await page.clock.runFor(700);
      }
      if (n % 2) await page.keyboard.press(String(right + 1));
      else await page.locator('.lx-pattern-piece').nth(right).click();
      await page.locator('.lx-pattern-piece[data-lx-mark="right"]').waitFor();
      if (n < 75) await page.clock.runFor(850);
    }
    const stored = (await sessions(page)).filter((s) => s.module === 'Deseni Tamamla');
    assert.equal(stored.length, 1);
    assert.equal(stored[0].attentionScore, 96); // 72 of 75 rounds without a wrong piece
    assert.equal(stored[0].completed, true);
    assert.equal(stored[0].trainingOnly, true);
    assert.equal(stored[0].activityOrigin, 'manual');
    assert.equal(await page.locator('.lx-pattern-hole').count(), 0);
    assert.deepEqual(problems, []);
    await context.close();
  });

  it('shows the alert when a pattern picture cannot load', async () => {
    const { page, context } = await openPage(browser, url);
    await servePictures(page, (rel) => rel.startsWith('patterns/'));
    await open(page);
    await page.evaluate(() => window.LXShell.setMod('patternpiece'));
    await page.getByRole('alert').filter({ hasText: 'Desen açılmadı. Esc ile çalışmalara dön.' }).waitFor();
    assert.equal(await page.locator('.lx-pattern-stage').count(), 0);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.LXShell.getState().moduleKey !== 'patternpiece');
    await context.close();
  });
});

/** Follow and remember from "Başla" to the result: the space bar on every target, the code typed (or given up). */
async function playMotion(page, { giveUpLast = false } = {}) {
  await page.getByRole('button', { name: 'Başla', exact: true }).click();
  const shown = [];
  for (let s = 0; s < 3; s += 1) {
    await page.locator('.lx-motion-code').waitFor();
    const code = await page.locator('.lx-motion-code').textContent();
    await page.clock.runFor(4100);
    await page.getByText('Aynı renk ve işareti birlikte gördüğünde boşluk tuşuna bir kez bas.').waitFor();
    shown.push(await page.locator('.lx-motion-rule-line').textContent());
    await page.clock.runFor(5100);
    let last = -1;
    for (let guard = 0; guard < 400; guard += 1) {
      const now = await page.evaluate(() => {
        const el = document.querySelector('.lx-motion-play');
        return el ? { i: Number(el.getAttribute('data-lx-object-index')), target: el.getAttribute('data-lx-target') === 'true' } : null;
      });
      if (!now) break;
      if (now.i !== last) {
        last = now.i;
        if (now.target) await page.keyboard.press('Space');
      }
      await page.clock.runFor(300);
    }
    await page.getByText('Aklında tuttuğun üç rakamı sırayla seç.').waitFor();
    if (giveUpLast && s === 2) await page.getByRole('button', { name: 'Hatırlamıyorum' }).click();
    else {
      await page.keyboard.type(code);
      await page.keyboard.press('Enter');
    }
    await page.locator('.lx-motion-feedback').waitFor();
    await page.clock.runFor(1900);
  }
  await page.getByText('Çalışmayı tamamladın').waitFor();
  return shown;
}

describe('follow and remember', () => {
  it('runs three scenes by the space bar and the code keys, to the record stored by the intake', async () => {
    const { page, context, problems } = await openPage(browser, url);
    await servePictures(page);
    await open(page);
    await page.evaluate(() => window.LXShell.setMod('motiondual'));
    const rules = await playMotion(page, { giveUpLast: true });
    assert.equal(new Set(rules).size, 3);
    const stored = (await sessions(page)).filter((s) => s.module === 'Hareketli Çift Görev');
    assert.equal(stored.length, 1);
    const r = stored[0];
    assert.deepEqual([r.hits, r.falseAlarms, r.targetCount, r.presentedCount, r.memoryScore, r.attentionScore], [18, 0, 18, 54, 67, 90]);
    assert.equal(r.scenarioResults.length, 3);
    assert.equal(r.scheduledAttentionTask, false);
    assert.equal(r.activityOrigin, 'manual');
    assert.equal(await page.locator('.lx-att-score').textContent(), '%90');
    assert.deepEqual(problems, []);
    await context.close();
  });

  it('offers "Yeniden Dene" when the scene pictures cannot load, and recovers', async () => {
    const { page, context } = await openPage(browser, url);
    let refuse = true;
    await servePictures(page, (rel) => refuse && rel.startsWith('motion/'));
    await open(page);
    await page.evaluate(() => window.LXShell.setMod('motiondual'));
    await page.getByRole('button', { name: 'Başla', exact: true }).click();
    await page.getByRole('alert').filter({ hasText: 'Görseller açılamadı. Yeniden deneyebilirsin.' }).waitFor();
    refuse = false;
    await page.getByRole('button', { name: 'Yeniden Dene' }).click();
    await page.getByText('Birazdan hedef örneği gösterilecek.').waitFor();
    // Leaving mid-run stores nothing.
    await page.evaluate(() => window.LXShell.setMod('home'));
    await page.clock.runFor(20000);
    assert.equal((await sessions(page)).filter((s) => s.module === 'Hareketli Çift Görev').length, 0);
    await context.close();
  });
});

describe('a programme day holding follow-and-remember', () => {
  it('is walked through the real module; it saves once, raises the step flag and the continue control moves on', async () => {
    const { page, context, problems } = await openPage(browser, url);
    const alerts = [];
    page.on('dialog', (d) => { alerts.push(d.message()); void d.accept(); });
    await servePictures(page);
    await open(page);
    await page.evaluate(() => window.LXShell.setMod('daily'));
    await page.getByText('SIRADAKİ ÇALIŞMA').waitFor();
    await page.getByRole('button', { name: 'Sıradaki çalışmayı aç' }).click();
    const walked = [];
    for (let n = 1; n <= 14; n += 1) {
      const now = await routeState(page);
      if (now.locked !== '1') break;
      walked.push(now.mod);
      if (now.mod === 'motiondual') {
        await page.getByRole('region', { name: 'Sıradaki çalışma' }).waitFor();
        await playMotion(page);
        await page.getByText('Sonucunu incele. Aşağıdaki Devam et düğmesiyle ilerleyebilirsin.').waitFor();
      } else await saveThroughShell(page, now.mod, n);
      await moveOn(page, now);
    }
    assert.ok(walked.includes('motiondual'), walked.join(' '));
    const motion = (await sessions(page)).filter((s) => s.module === 'Hareketli Çift Görev');
    assert.equal(motion.length, 1);
    assert.equal(motion[0].dailyStepId, 'first_phase_motion_dual');
    assert.equal(motion[0].activityOrigin, 'program');
    assert.equal(motion[0].scheduledAttentionTask, true);
    assert.equal(motion[0].attentionScore, 100);
    assert.deepEqual(alerts, []);
    assert.deepEqual(problems, []);
    await context.close();
  });
});
