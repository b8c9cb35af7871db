// The reading exercises in the built document: the level test saved through the shell,
// the 20-second rule, block reading in its three types, and a protected measurement
// driven through the quiet controls with Escape and Enter.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, openStudent } from './helpers.mjs';
import { browser, url, useServedDocument } from './harness.mjs';

useServedDocument();

const PULSE_ROUTE = {
  smart_daily_locked: '1', smart_lock_text: '1', smart_text_index: '2', smart_assessment_role: 'pulse',
  smart_daily_current_step_id: 'final-pulse', smart_daily_step_name: 'Haftalık ölçüm',
};

/**
 * A page with a fake clock and a signed-in student. `route` values are written the way
 * the daily flow writes them when it opens a step: after the student is in.
 */
async function start(route = null) {
  const opened = await openPage(browser, url);
  await opened.page.clock.install();
  await openStudent(opened.page);
  if (route) await opened.page.evaluate((values) => { for (const [k, v] of Object.entries(values)) sessionStorage.setItem(k, v); }, route);
  return opened;
}

const sessions = (page) => page.evaluate(() => window.LXShell.getState().allData['ogr-1'].sessions);
const moduleKey = (page) => page.evaluate(() => window.LXShell.getState().moduleKey);
const go = (page, key) => page.evaluate((k) => window.LXShell.setMod(k), key);

async function answerEverything(page) {
  const groups = page.locator('.lx-question');
  const n = await groups.count();
  for (let i = 0; i < n; i += 1) await groups.nth(i).locator('button').first().click();
  return n;
}

describe('level test', () => {
  it('is read, answered and saved through the shell with its fields', async () => {
    const { page, context, problems } = await start();
    await go(page, 'assess');
    await page.getByRole('button', { name: '7. Sınıf' }).click();
    await page.getByRole('button', { name: '▶ Teste Başla' }).click();
    const title = await page.locator('.lx-reading-surface h2').textContent();
    await page.clock.fastForward(42000);
    await page.locator('.lx-activity-body').focus();
    await page.keyboard.press('Enter');
    await page.getByText('Tahmini KDK').waitFor();
    await page.getByRole('button', { name: /yanıt$/ }).click();
    await page.getByText('Doğrulanmış ölçüm için bütün soruları cevapla.').waitFor();
    const questions = await answerEverything(page);
    await page.getByRole('button', { name: '✓ Sonuçları Gör' }).click();
    await page.getByText('🗺️ Önerilen yol haritası:').waitFor();
    await page.getByRole('button', { name: '💾 Sonucu Kaydet' }).click();
    await page.waitForFunction(() => window.LXShell.getState().moduleKey === 'daily');
    const [s] = await sessions(page);
    assert.equal(s.module, 'Seviye Testi');
    assert.equal(s.title, title);
    assert.equal(s.grade, '6-7');
    assert.equal(s.gradeLevel, 7);
    assert.equal(s.baselineMeasurement, true);
    assert.equal(s.assessmentDifficultyBand, 'balanced');
    assert.ok(Number.isInteger(s.assessmentTextIndex));
    assert.ok(s.seconds >= 42 && s.seconds < 43, `seconds ${s.seconds}`);
    assert.ok(s.wordCount > 0);
    assert.ok(Math.abs(s.wpm - s.wordCount / (s.seconds / 60)) <= 1, `speed ${s.wpm} for ${s.wordCount} words in ${s.seconds} s`);
    assert.equal(typeof s.comp, 'number');
    assert.match(s.color, /^#[0-9a-f]{6}$/);
    assert.match(s.date, /^\d\d\.\d\d\.\d{4}$/);
    assert.ok(questions >= 5);
    const state = await page.evaluate(() => ({ level: window.LXShell.getState().allData['ogr-1'].level, student: window.LXShell.getState().currentStudent }));
    assert.ok(['baslangic', 'gelisen', 'orta', 'ileri', 'uzman'].includes(state.level));
    assert.deepEqual([state.student.grade, state.student.gradeLevel], ['6-7', 7]);
    assert.deepEqual(problems, []);
    await context.close();
  });
});

describe('free speed test', () => {
  it('refuses to finish a reading under 20 s and goes on reading', async () => {
    const { page, context } = await start();
    await go(page, 'free');
    await page.getByRole('button', { name: 'Başla', exact: true }).click();
    await page.locator('.lx-reading-surface').waitFor();
    await page.clock.fastForward(12000);
    await page.keyboard.press('Enter');
    await page.getByText('20 saniyeden kısa okuma güvenilir ölçüm sayılmaz. Metni okumaya devam et.').waitFor();
    assert.equal(await page.locator('.lx-reading-surface').count(), 1);
    await page.clock.fastForward(9000);
    await page.keyboard.press('Enter');
    await page.getByText('Okuma tamamlandı. Şimdi metni yeniden görmeden anlama sorularını yanıtla.').waitFor();
    await context.close();
  });
});

describe('block reading', () => {
  for (const type of ['Standart Blok Okuma', 'Açılarak Okuma', 'Bölümlü Blok Okuma']) {
    it(`reaches its quiz in the type ${type}`, async () => {
      const { page, context, problems } = await start();
      await go(page, 'rsvp');
      await page.getByRole('button', { name: new RegExp(type) }).click();
      await page.getByRole('button', { name: 'Beşli' }).click();
      await page.getByRole('button', { name: /^Uzman/ }).click();
      await page.getByRole('button', { name: 'Başla', exact: true }).click();
      const stage = type === 'Standart Blok Okuma' ? '.lx-block-group' : '.lx-block-passage';
      await page.locator(stage).waitFor();
      if (type !== 'Standart Blok Okuma') {
        const open = await page.locator('.lx-block-open').count();
        assert.equal(open, 1);
        await page.clock.runFor(1400);
        assert.equal(await page.locator('.lx-block-open').count(), type === 'Açılarak Okuma' ? 3 : 1);
      }
      // 480 KDK in groups of five: 625 ms a group; no starter text runs longer than two minutes.
      for (let i = 0; i < 12 && (await page.locator('.lx-quiz').count()) === 0; i += 1) await page.clock.runFor(10000);
      await page.getByText('📝 Anlama Soruları').waitFor();
      await answerEverything(page);
      await page.getByRole('button', { name: '✓ Gönder' }).click();
      await page.getByRole('button', { name: 'Kaydet ve bitir' }).click();
      await page.getByRole('button', { name: 'Kaydedildi' }).waitFor();
      const [s] = await sessions(page);
      assert.equal(s.module, 'Blok Dorad');
      assert.equal(s.chunkSize, 5);
      assert.equal(s.targetWpm, 480);
      // Outside the programme the shell keeps no speed; the run's length shows the pace held.
      const groups = Math.ceil(s.wordCount / 5);
      assert.ok(Math.abs(s.seconds - groups * 0.625) <= 0.1, `${s.seconds} s for ${groups} groups`);
      assert.deepEqual(problems, []);
      await context.close();
    });
  }
});

describe('block passage', () => {
  it('fits its longest group into the width and keeps the current group in view', async () => {
    const { page, context, problems } = await start();
    await page.setViewportSize({ width: 1024, height: 700 });
    // Long words in groups of five: at 24 px the longest group is far wider than the page.
    const long = ['kararlaştırılamayacaklardan', 'güzelleştirebileceklerimizden', 'sorumsuzlaştırılabilecekler', 'düzenleyebileceğimizden', 'anlaşılabilecekleri'];
    const words = Array.from({ length: 400 }, (_, i) => (i % 10 < 5 ? long[i % 5] : `söz${i}`));
    await page.evaluate((w) => window.LXShell.setCustomTexts([{ id: 'ct_uzun', title: 'Uzun Sözler', grade: 'all', wordCount: w.length,
      lines: [w.slice(0, 200).join(' '), w.slice(200).join(' ')], questions: [], isCustom: true }]), words);
    await go(page, 'rsvp');
    await page.getByRole('button', { name: /Açılarak Okuma/ }).click();
    await page.locator('select').selectOption({ label: 'Uzun Sözler ✏️' });
    await page.getByRole('button', { name: 'Beşli' }).click();
    await page.getByRole('button', { name: /^Uzman/ }).click();
    await page.getByRole('button', { name: 'Başla', exact: true }).click();
    const passage = page.locator('.lx-block-passage');
    await passage.waitFor();
    const fit = await passage.evaluate((el) => ({
      font: parseFloat(getComputedStyle(el).fontSize),
      room: el.clientWidth - 80,
      widest: Math.max(...[...el.querySelectorAll('.lx-block-box')].map((b) => b.getBoundingClientRect().width)),
    }));
    assert.ok(fit.font >= 10 && fit.font < 24, `font ${fit.font}`);
    assert.ok(fit.widest <= fit.room, `widest group ${fit.widest} px in ${fit.room} px`);
    // Well into the run the passage has scrolled and the current group is still on screen.
    await page.clock.runFor(40000);
    const view = await passage.evaluate((el) => {
      const p = el.getBoundingClientRect();
      const c = el.querySelector('[data-lx-current="true"]').getBoundingClientRect();
      return { scrolled: el.scrollTop, top: c.top - p.top, bottom: p.bottom - c.bottom };
    });
    assert.ok(view.scrolled > 0, 'the passage scrolled');
    assert.ok(view.top >= 20 && view.bottom >= 0, `current group at ${view.top} px from the top, ${view.bottom} px from the bottom`);
    assert.deepEqual(problems, []);
    await context.close();
  });
});

describe('protected measurement through the quiet controls', () => {
  it('asks on Escape, finishes on Enter, keeps the quiz on leaving and resumes it', async () => {
    const { page, context, problems } = await start(PULSE_ROUTE);
    await go(page, 'free');
    const picked = await page.locator('.lx-text-locked strong').textContent();
    await page.getByRole('button', { name: 'Başla', exact: true }).click();
    await page.locator('.lx-reading-surface').waitFor();

    // Other navigation is refused while reading.
    await go(page, 'home');
    await page.getByText('Ölçüm devam ediyor. Metni bitirip sorularını yanıtladıktan sonra devam edebilirsin.').waitFor();
    assert.equal(await moduleKey(page), 'free');

    await page.keyboard.press('Escape');
    const dialog = page.getByRole('alertdialog', { name: 'Ölçümden çıkılsın mı?' });
    await dialog.waitFor();
    await page.keyboard.press('Enter');
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await page.locator('.lx-reading-surface').count(), 1, '"Devam et" has the focus: Enter keeps reading');

    await page.clock.fastForward(30000);
    await page.locator('.lx-activity-body').focus();
    await page.keyboard.press('Enter');
    await page.getByText('📝 Anlama Soruları').waitFor();
    await page.locator('.lx-question').first().locator('button').nth(1).click();

    await page.keyboard.press('Escape');
    await dialog.waitFor();
    await page.getByRole('button', { name: 'Ölçümden çık' }).click();
    await page.waitForFunction(() => window.LXShell.getState().moduleKey === 'daily');
    assert.equal((await sessions(page)).length, 0, 'leaving the quiz voids nothing');

    await go(page, 'free');
    await page.getByText('📝 Anlama Soruları').waitFor();
    assert.equal(await page.locator('.lx-question').first().locator('button[aria-pressed="true"]').count(), 1, 'the answer is restored');
    await answerEverything(page);
    await page.getByRole('button', { name: '✓ Gönder' }).click();
    await page.getByRole('button', { name: 'Kaydet ve bitir' }).click();
    await page.getByText('Okuma Tamamlandı').waitFor();
    const [s] = await sessions(page);
    assert.equal(s.module, 'Serbest Test');
    assert.equal(s.title, picked);
    assert.equal(s.measurementIntegrityVersion, 'continuous_pulse_v1');
    assert.equal(s.measurementRestartCount, 0);
    assert.ok(s.seconds >= 30 && s.seconds < 31);
    assert.deepEqual(problems, []);
    await context.close();
  });

  it('voids a reading left through the exit question and offers another text next time', async () => {
    const { page, context } = await start(PULSE_ROUTE);
    await go(page, 'free');
    const first = await page.locator('.lx-text-locked strong').textContent();
    await page.getByRole('button', { name: 'Başla', exact: true }).click();
    await page.locator('.lx-reading-surface').waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: 'Ölçümden çık' }).click();
    await page.waitForFunction(() => window.LXShell.getState().moduleKey === 'daily');
    const [s] = await sessions(page);
    assert.deepEqual([s.title, s.invalidReading, s.accepted, s.invalidReason],
      [first, true, false, 'Öğrenci okumadan çıkmayı seçti; aynı metin tekrar ölçüme alınmaz.']);
    await go(page, 'free');
    const second = await page.locator('.lx-text-locked strong').textContent();
    assert.notEqual(second, first);
    await context.close();
  });
});
