// The word-level and habit drills in the built document, driven like a student by keyboard
// and mouse to the record the shell's real intake stores: word recognition in both modes,
// the word hunt, meaning groups, the speed-comprehension balance, missing letters, the
// regression and inner-voice drills; and the bad texts they must survive.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, openStudent } from './helpers.mjs';
import { browser, url, useServedDocument } from './harness.mjs';

useServedDocument();

/** Notes every flash of a word-recognition stimulus: its text and when it came and went. */
function watchStimuli() {
  window.__lxStimuli = [];
  new MutationObserver(() => {
    const el = document.querySelector('[data-lx-stimulus]');
    const list = window.__lxStimuli;
    const open = list.length > 0 && list[list.length - 1].hiddenAt === null ? list[list.length - 1] : null;
    if (el && !open) list.push({ text: el.textContent, level: Number(el.dataset.lxLevelMs), shownAt: performance.now(), hiddenAt: null });
    if (!el && open) open.hiddenAt = performance.now();
  }).observe(document, { childList: true, subtree: true });
}

async function start(route = null) {
  const opened = await openPage(browser, url, { init: watchStimuli });
  opened.alerts = [];
  opened.page.on('dialog', (d) => { opened.alerts.push(d.message()); void d.accept(); });
  await opened.page.clock.install();
  await openStudent(opened.page);
  // From here on time moves only when the test moves it, so every duration is exact.
  await opened.page.clock.pauseAt(await opened.page.evaluate(() => Date.now() + 1000));
  if (route) await opened.page.evaluate((values) => { for (const [k, v] of Object.entries(values)) sessionStorage.setItem(k, v); }, route);
  return opened;
}

const sessions = (page) => page.evaluate(() => window.LXShell.getState().allData['ogr-1'].sessions);
const go = (page, key) => page.evaluate((k) => window.LXShell.setMod(k), key);
const button = (page, name) => page.getByRole('button', { name, exact: true });

async function answerEverything(page) {
  const groups = page.locator('.lx-question');
  await groups.first().waitFor();
  const n = await groups.count();
  for (let i = 0; i < n; i += 1) await groups.nth(i).locator('button').first().click();
}

/**
 * Plays one word-recognition round: waits for the flash, then answers right or wrong
 * (recognition by the number keys or a click, typing back with the field and Enter).
 */
async function waitStimulus(page) {
  const seen = await page.evaluate(() => window.__lxStimuli.length);
  // The observer notes the flash frame by frame, so the clock may move in larger steps.
  for (let i = 0; i < 40; i += 1) {
    const done = await page.evaluate((n) => window.__lxStimuli.length > n && window.__lxStimuli[n].hiddenAt !== null, seen);
    if (done) break;
    await page.clock.runFor(100);
  }
  return page.evaluate((n) => window.__lxStimuli[n].text, seen);
}

/**
 * Plays one word-recognition round: waits for the flash, then answers right or wrong
 * (recognition by the number keys or a click, typing back with the field and Enter).
 */
export async function tachoRound(page, { right, typing = false, byKey = false }) {
  const target = await waitStimulus(page);
  if (typing) {
    const field = page.getByPlaceholder('Yazdığını gir...');
    await field.waitFor();
    // Different case, extra blanks and marks still count; a wrong letter does not.
    await field.fill(right ? ` ${target.toLocaleUpperCase('tr-TR')}!  ` : `${target}x`);
    await field.press('Enter');
  } else {
    await page.locator('.lx-tacho-option').first().waitFor();
    const options = await page.locator('.lx-tacho-option').allTextContents();
    const at = options.findIndex((o) => o.slice(1) === target);
    const pick = right ? at : (at + 1) % options.length;
    if (byKey) await page.keyboard.press(String(pick + 1));
    else await page.locator('.lx-tacho-option').nth(pick).click();
  }
  await page.locator('.lx-feedback').waitFor();
  await page.clock.runFor(950);
  return target;
}

describe('word recognition', () => {
  it('flashes each word for its level after the cross, adapts and saves the recognition run', async () => {
    const { page, context, problems, alerts } = await start();
    await go(page, 'tacho');
    await button(page, 'İkili').click();
    await button(page, '⭐⭐⭐ 500ms').click();
    await button(page, 'Başla').click();
    // The cross comes first and stays 450 ms; the word follows.
    await page.locator('.lx-tacho-cross').waitFor();
    await page.clock.runFor(400);
    assert.equal(await page.locator('[data-lx-stimulus]').count(), 0);
    // Right, right (to 350 ms), wrong, right, wrong (stays), then right to the end.
    const plan = [true, true, false, true, false, ...Array(25).fill(true)];
    for (let r = 0; r < plan.length; r += 1) {
      const target = await tachoRound(page, { right: plan[r], byKey: r % 2 === 0 });
      assert.equal(target.split(' ').length, 2, `two-word group "${target}"`);
    }
    await page.getByText('Kaydet ve devam et').waitFor();
    assert.match(await page.locator('.lx-tacho-result').innerText(), /28 \/ 30[\s\S]*93% doğruluk · \d+sn · Tanıma/);
    const shown = await page.evaluate(() => window.__lxStimuli.map((s) => [s.level, s.hiddenAt - s.shownAt]));
    // Level per round: 500 500 350 350 350, then up one level per two right answers to 40 ms.
    const levels = [500, 500, 350, 350, 350, 350, 350, 200, 200, 120, 120, 70, 70, 40];
    shown.forEach(([level, ms], r) => {
      assert.equal(level, levels[Math.min(r, levels.length - 1)], `level of round ${r + 1}`);
      // On screen from the frame that drew it to the first frame at or after its time.
      assert.ok(ms >= level && ms < level + 17, `round ${r + 1} shown ${ms} ms for ${level} ms`);
    });
    await button(page, 'Kaydet ve devam et').click();
    await page.getByRole('button', { name: 'Başla', exact: true }).waitFor();
    const [s] = await sessions(page);
    assert.equal(s.module, 'Kelime Tanıma');
    assert.equal(s.title, 'Otomatik Kelime Tanıma — Tanıma');
    assert.deepEqual([s.wpm, s.comp, s.attentionScore, s.automaticityAccuracy, s.correctCount, s.roundCount], [0, null, 93, 93, 28, 30]);
    assert.deepEqual([s.wordGroupSize, s.stimulusMs, s.finalLevelIndex, s.taskType, s.automaticSelection, s.trainingOnly],
      [2, 40, 7, 'word_group_automaticity', false, true]);
    assert.ok(s.duration > 30, `duration ${s.duration}`);
    assert.equal(s.sessionKind, 'eye_training');
    assert.deepEqual(alerts, []);
    assert.deepEqual(problems, []);
    await context.close();
  });

  it('types the words back, folding case and marks, and leaving mid-run leaves nothing behind', async () => {
    const { page, context, problems } = await start();
    await go(page, 'tacho');
    await button(page, '⌨️ Geri Yazma 20 tur · Gördüğün kelimeleri yaz').click();
    await button(page, '⭐ 1000ms').click();
    await button(page, 'Başla').click();
    await tachoRound(page, { right: true, typing: true });
    // Pasted text with digits, emoji and a combining mark: only letters, marks and blanks get in.
    const target = await waitStimulus(page);
    const field = page.getByPlaceholder('Yazdığını gir...');
    await field.waitFor();
    await field.fill('ka\u0301lem 42 🐱!');
    assert.equal(await field.inputValue(), 'ka\u0301lem  ');
    await field.fill(target);
    await page.getByRole('button', { name: 'Yanıtı gönder' }).click();
    await page.locator('.lx-feedback').getByText('Doğru', { exact: true }).waitFor();
    await page.clock.runFor(950);
    for (let r = 3; r <= 20; r += 1) await tachoRound(page, { right: r % 3 !== 0, typing: true });
    await button(page, 'Kaydet ve devam et').click();
    let list = await sessions(page);
    assert.equal(list.length, 1);
    assert.equal(list[0].title, 'Otomatik Kelime Tanıma — Geri Yazma');
    assert.equal(list[0].roundCount, 20);
    assert.equal(list[0].correctCount, 14);
    // A new run left half-way: no record, no frame callbacks still running.
    await button(page, 'Başla').click();
    await page.locator('.lx-tacho-cross').waitFor();
    await go(page, 'home');
    await page.clock.runFor(5000);
    list = await sessions(page);
    assert.equal(list.length, 1);
    assert.equal(await page.locator('.lx-tacho').count(), 0);
    assert.deepEqual(problems, []);
    await context.close();
  });
});

describe('word hunt', () => {
  it('finds the random targets, flashes wrong clicks without counting them, and saves the hunt', async () => {
    const { page, context, problems } = await start();
    await go(page, 'wordhunt');
    await button(page, '5').click();
    await page.getByText('💡 Metinden 5 rastgele kelime bul.').waitFor();
    await button(page, '▶ Avı Başlat').click();
    await page.getByText('🎯 Bu kelimeleri metinde bul:').waitFor();
    const targets = await page.locator('.lx-hunt-targets li').allTextContents();
    assert.equal(targets.length, 5);
    const words = page.locator('.lx-hunt-word');
    const all = await words.allTextContents();
    // A wrong word flashes red for 600 ms, ten clicks change nothing.
    const wrongAt = all.findIndex((w) => !targets.includes(w));
    for (let i = 0; i < 10; i += 1) await words.nth(wrongAt).click();
    assert.match(await words.nth(wrongAt).getAttribute('class'), /lx-hunt-wrong/);
    await page.clock.runFor(700);
    assert.doesNotMatch(await words.nth(wrongAt).getAttribute('class'), /lx-hunt-wrong/);
    await page.clock.runFor(12000);
    for (const [k, t] of targets.entries()) {
      const at = all.indexOf(t);
      await words.nth(at).click();
      if (k === 0) await words.nth(at).click(); // a found word clicked again changes nothing
    }
    await page.getByText('Av tamamlandı').waitFor();
    const [s] = await sessions(page);
    assert.equal(s.module, 'Kelime Avcısı');
    assert.deepEqual([s.wpm, s.comp, s.accuracy, s.foundCount, s.targetCount, s.huntMode, s.targetLetter, s.completed, s.sessionKind],
      [0, null, 100, 5, 5, 'random', null, true, 'training']);
    assert.ok(s.seconds >= 12 && s.seconds < 14, `seconds ${s.seconds}`);
    assert.match(await page.locator('.lx-end-card').innerText(), /🏆[\s\S]*Bulunan\s*5 \/ 5[\s\S]*%100/);
    assert.deepEqual(problems, []);
    await context.close();
  });

  it('hunts words by a letter and ends with Enter on the targets found so far', async () => {
    const { page, context, problems } = await start();
    await go(page, 'wordhunt');
    await button(page, '🔤 Harfle Başlayan').click();
    await button(page, 'B').click();
    await page.getByText('💡 "B" harfiyle başlayan kelimeleri bul.').waitFor();
    await button(page, '▶ Avı Başlat').click();
    await page.getByText('🔤 "B" harfiyle başlayan kelimelere tıkla').waitFor();
    const all = await page.locator('.lx-hunt-word').allTextContents();
    const b = all.map((w, i) => [w.replace(/[.,!?;:"']/g, '').toLowerCase(), i]).filter(([w]) => w.startsWith('b'));
    assert.ok(b.length >= 2, `${b.length} words with b`);
    await page.locator('.lx-hunt-word').nth(b[0][1]).click();
    await page.clock.runFor(3000);
    await page.locator('.lx-activity-body').focus();
    await page.keyboard.press('Enter');
    await page.getByText('Av tamamlandı').waitFor();
    const [s] = await sessions(page);
    assert.deepEqual([s.huntMode, s.targetLetter, s.foundCount, s.targetCount, s.accuracy], ['starts', 'b', 1, b.length, Math.round(100 / b.length)]);
    assert.deepEqual(problems, []);
    await context.close();
  });

  it('refuses a text whose every word repeats', async () => {
    const { page, context } = await start();
    await page.evaluate(() => window.LXShell.setCustomTexts([{ id: 'ct_tekrar', title: 'Tekrar', grade: 'all', wordCount: 8,
      lines: ['Kedi kedi KEDİ! uyur uyur.', 'Uyur, kedi.'], questions: [], isCustom: true }]));
    await go(page, 'wordhunt');
    await page.locator('select').selectOption({ label: 'Tekrar ✏️' });
    await button(page, '▶ Avı Başlat').click();
    await page.getByText('Bu metinde uygun hedef bulunamadı. Başka bir metin seçelim.').waitFor();
    assert.equal(await page.locator('.lx-hunt').count(), 0);
    await context.close();
  });
});

describe('meaning groups', () => {
  it('walks example, choices, grouped and natural reading to the saved record', async () => {
    const { page, context, problems } = await start();
    await go(page, 'phrasegroups');
    await page.getByText(/açık metin\. Aynı metinde örneği incele/).waitFor();
    const title = (await page.locator('select option:checked').textContent()).replace(/^✓ /, '');
    await button(page, 'Çalışmaya başla').click();
    await page.getByText('1 · ÖBEĞİ GÖR').waitFor();
    assert.ok(await page.locator('.lx-phrase-group').count() >= 4);
    await button(page, 'Sınırları bulmaya geç').click();
    let right = 0;
    let total = 0;
    const places = [];
    for (;;) {
      await page.getByText('2 · EN DOĞAL GRUPLAMAYI SEÇ').waitFor();
      total += 1;
      const options = page.locator('.lx-phrase-option');
      assert.equal(await options.count(), 3);
      // Pick the first choice every time; the right one is marked afterwards.
      await options.first().click();
      const marked = await options.evaluateAll((els) => els.findIndex((e) => e.classList.contains('lx-option-right')));
      places.push(marked);
      if (marked === 0) right += 1;
      const next = page.getByRole('button', { name: /^(Sonraki cümle|Metin üzerinde çalışmaya geç)$/ });
      const label = await next.textContent();
      await next.click();
      if (label === 'Metin üzerinde çalışmaya geç') break;
    }
    // The right choice is spread over the three places.
    for (const p of [0, 1, 2]) assert.ok(places.filter((x) => x === p).length >= Math.floor(total / 3), `places ${places}`);
    let read = 0;
    for (;;) {
      await page.getByText('3 · ÖBEKLERLE AKICI OKU').waitFor();
      read += 1;
      const next = page.getByRole('button', { name: /^(Bu cümleyi okudum · Sonraki|İşaretsiz metne geç)$/ });
      const label = await next.textContent();
      await next.click();
      if (label === 'İşaretsiz metne geç') break;
    }
    await page.getByText('4 · İŞARETLER OLMADAN DOĞAL OKU').waitFor();
    assert.equal(await page.locator('.lx-phrase-group').count(), 0);
    await button(page, 'Çalışmayı tamamla').click();
    await page.getByText(/cümlelik öbek okuması ve doğal metne aktarım tamamlandı\.$/).waitFor();
    const [s] = await sessions(page);
    assert.equal(s.module, 'Anlam Grupları');
    assert.deepEqual([s.title, s.sourceTitle, s.score, s.total, s.comp, s.guidedSentenceCount], [title, title, right, total, Math.round((right / total) * 100), read]);
    assert.deepEqual([s.sourceMode, s.sourceFamiliar, s.trainingOnly, s.manualOnly], ['ten_text_training_pool', false, true, true]);
    assert.equal(s.grade, '6-7');
    // The next opening offers the next unused text.
    await go(page, 'home');
    await go(page, 'phrasegroups');
    assert.notEqual((await page.locator('select option:checked').textContent()).replace(/^✓ /, ''), title);
    assert.deepEqual(problems, []);
    await context.close();
  });

  it('cannot start on a text without practice sentences', async () => {
    const { page, context, problems } = await start();
    await page.evaluate(() => window.LXShell.setCustomTexts([
      { id: 'ct_isaret', title: 'Yalnız İşaret', grade: 'all', wordCount: 1, lines: ['... !!! ???'], questions: [], isCustom: true },
      { id: 'ct_tek', title: 'Tek Sözcük', grade: 'all', wordCount: 1, lines: ['Merhaba'], questions: [], isCustom: true },
      { id: 'ct_nokta', title: 'Noktasız', grade: 'all', wordCount: 12, lines: ['sabah erkenden kalktık ve bahçede uzun uzun oyun oynadık hep'], questions: [], isCustom: true },
    ]));
    await go(page, 'phrasegroups');
    for (const t of ['Yalnız İşaret', 'Tek Sözcük']) {
      await page.locator('select').selectOption({ label: t });
      assert.equal(await button(page, 'Çalışmaya başla').isDisabled(), true, t);
    }
    // A text with no sentence mark is one sentence, cut at the band's longest group.
    await page.locator('select').selectOption({ label: 'Noktasız' });
    await button(page, 'Çalışmaya başla').click();
    await page.getByText('1 · ÖBEĞİ GÖR').waitFor();
    assert.deepEqual(await page.locator('.lx-phrase-group').allTextContents(),
      ['sabah erkenden kalktık ve bahçede uzun uzun', 'oyun oynadık hep']);
    assert.deepEqual(problems, []);
    await context.close();
  });
});

describe('speed-comprehension balance', () => {
  it('times the reading against the target, asks the questions and shows the blended score', async () => {
    const { page, context, problems, alerts } = await start();
    await go(page, 'compspeed');
    const slider = page.getByLabel('Hedef Okuma Hızı');
    await slider.focus();
    for (let i = 0; i < 5; i += 1) await page.keyboard.press('ArrowRight');
    await page.getByText('200 KDK').waitFor();
    await button(page, '▶ Okumaya Başla').click();
    await page.locator('.lx-reading-surface').waitFor();
    await page.clock.runFor(45000);
    await page.locator('.lx-activity-body').focus();
    await page.keyboard.press('Enter');
    await page.getByText('Okuma süresi:').waitFor();
    await answerEverything(page);
    await button(page, '✓ Gönder').click();
    await button(page, 'Kaydet ve bitir').click();
    await page.getByRole('region', { name: 'Bileşik Skor' }).waitFor();
    const [s] = await sessions(page);
    assert.equal(s.module, 'Hız-Anlama');
    assert.ok(s.seconds >= 45 && s.seconds < 45.2, `seconds ${s.seconds}`);
    assert.equal(typeof s.comp, 'number');
    // Outside the programme the shell keeps no speed; the screen's speed is words over time.
    assert.equal(s.wpm, 0);
    const wpm = Math.round(s.wordCount / (s.seconds / 60));
    const ratio = Math.min(1, wpm / 200);
    const speedScore = ratio >= 0.85 ? 100 : ratio >= 0.7 ? 75 : ratio >= 0.5 ? 50 : 25;
    const blended = Math.round(s.comp * 0.6 + speedScore * 0.4);
    assert.match(await page.getByRole('region', { name: 'Bileşik Skor' }).innerText(), new RegExp(`${blended}[\\s\\S]*Anlama ${s.comp}%`));
    assert.deepEqual(alerts, []);
    assert.deepEqual(problems, []);
    await context.close();
  });

  it('is stored as invalid by the intake when a programme reading took under 20 seconds', async () => {
    const { page, context, alerts } = await start({ smart_daily_locked: '1', smart_lock_text: '1', smart_text_index: '3', smart_daily_current_step_id: 'balance_check' });
    await go(page, 'compspeed');
    await button(page, '▶ Okumaya Başla').click();
    await page.locator('.lx-balance-panel').waitFor({ state: 'attached' });
    assert.match(await page.locator('.lx-balance-panel').textContent(), /Anlık KDK/);
    await page.clock.runFor(8000);
    await page.locator('.lx-activity-body').focus();
    await page.keyboard.press('Enter');
    await page.getByText('Gerçek KDK:').waitFor();
    await answerEverything(page);
    await button(page, '✓ Gönder').click();
    await button(page, 'Kaydet ve bitir').click();
    // The programme's continue control takes over once the record is stored.
    await page.waitForFunction(() => window.LXShell.getState().allData['ogr-1'].sessions.length === 1);
    const [s] = await sessions(page);
    assert.deepEqual([s.invalidReading, s.wpm, s.sessionKind, s.invalidReason], [true, 0, 'invalid', '20 saniyeden kısa okuma']);
    assert.ok(s.originalWpm > 0);
    assert.deepEqual(alerts, ['20 saniyeden kısa okuma güvenilir ölçüm sayılmaz. Sonuç en yüksek KDK ve hız ortalamasına eklenmedi.']);
    await context.close();
  });
});

describe('missing letters', () => {
  it('dots the inner vowels of every second word and saves the reading speed', async () => {
    const { page, context, problems } = await start();
    await go(page, 'cloze');
    await page.getByText('ÖRNEK').waitFor();
    await button(page, '▶ Okumaya Başla').click();
    const first = page.locator('.lx-reading-text p').first();
    const spans = await first.locator('.lx-cloze-gap, .lx-cloze-word').allTextContents();
    const gaps = await first.locator('.lx-cloze-gap').allTextContents();
    assert.ok(gaps.length > 3 && gaps.every((g) => g.includes('.')), `gaps ${gaps.slice(0, 5)}`);
    // Only the second, fourth … word of the paragraph is ever altered.
    const kinds = await first.locator('.lx-cloze-gap, .lx-cloze-word').evaluateAll((els) => els.map((e) => e.className));
    kinds.forEach((k, i) => { if (i % 2 === 0) assert.equal(k, 'lx-cloze-word', `word ${i} ${spans[i]}`); });
    await page.clock.runFor(30000);
    await button(page, '✓ Tamamladım').click();
    await page.getByText('Tebrikler!').waitFor();
    const [s] = await sessions(page);
    assert.equal(s.module, 'Eksik Harf');
    const title = await page.locator('.lx-end-card p').textContent();
    assert.equal(title, `${s.title} · 30sn`);
    assert.deepEqual([s.wpm, s.manual, s.grade], [0, true, '6-7'], 'outside the programme the shell keeps no speed');
    assert.deepEqual(problems, []);
    await context.close();
  });
});

describe('regression drill', () => {
  it('fades a typed text word by word with blur and saves it as "Ozel Metin"', async () => {
    const { page, context, problems } = await start();
    await go(page, 'regress');
    await button(page, 'Metin Gir').click();
    await page.getByText('Henüz metin yok').waitFor();
    assert.equal(await button(page, 'Okumaya Başla').isDisabled(), true);
    await page.getByPlaceholder('Metni buraya yapıştır ya da yaz...').fill('Bir  sabah erkenden kalkan çocuk, 🐱 bahçedeki eski\nağacın altında kitabını okudu.');
    await page.getByText('12 kelime girildi').waitFor();
    await button(page, '60').click();
    await page.getByText('Saniyede ~1.0 kelime kaybolacak. Toplam 12 kelime.').waitFor();
    await button(page, 'Okumaya Başla').click();
    await page.locator('.lx-regress-word').first().waitFor();
    // At 60 KDK a word lasts 1000 ms in steps of 66.7 ms: after 6 steps 0.6 and 1.6 px of blur.
    await page.clock.runFor(440);
    const look = await page.locator('.lx-regress-word').first().evaluate((el) => [el.style.opacity, el.style.filter]);
    assert.deepEqual(look, ['0.6', 'blur(1.6px)']);
    await page.clock.runFor(1000);
    assert.equal(await page.locator('.lx-regress-word').first().evaluate((el) => el.style.opacity), '0');
    await page.clock.runFor(12000);
    await button(page, 'Çalışmayı Tamamla').click();
    const [s] = await sessions(page);
    assert.deepEqual([s.module, s.title, s.wpm], ['Geri Atlama', 'Ozel Metin', 0]);
    assert.deepEqual(problems, []);
    await context.close();
  });

  it('ends at once with Enter on a library text and keeps its speed under the ceiling', async () => {
    const { page, context, problems } = await start();
    await page.evaluate(() => { const s = window.LXShell.getState().currentStudent; window.LXShell.onUpdateStudent({ ...s, trainingWpmCap: 180 }); });
    await go(page, 'regress');
    const slider = page.getByLabel('Okuma Hızı (KDK)');
    assert.deepEqual(await slider.evaluate((el) => [el.min, el.max, el.step, el.value]), ['20', '180', '1', '150']);
    assert.equal(await button(page, '200').count(), 0);
    await button(page, 'Okumaya Başla').click();
    await page.clock.runFor(5000);
    await page.locator('.lx-activity-body').focus();
    await page.keyboard.press('Enter');
    await button(page, 'Çalışmayı Tamamla').click();
    const [s] = await sessions(page);
    assert.equal(s.module, 'Geri Atlama');
    assert.notEqual(s.title, 'Ozel Metin');
    assert.equal(s.grade, '6-7');
    assert.deepEqual(problems, []);
    await context.close();
  });
});

describe('inner-voice drill', () => {
  it('shows two-word groups every 600 ms at 200 KDK while the rhythm changes every 400 ms, then asks and saves', async () => {
    const { page, context, problems } = await start();
    await go(page, 'subvocal');
    await button(page, 'A-B-C-D Harf say').click();
    await button(page, 'Orta · 200').click();
    await button(page, 'Başla').click();
    const group = page.locator('.lx-subvocal-group');
    const beat = page.locator('.lx-subvocal-rhythm strong');
    await group.waitFor();
    // Samples 50, 150 … 1250 ms after the start, clear of the frame the run anchors to.
    await page.clock.runFor(50);
    const seen = [];
    for (let i = 0; i < 13; i += 1) {
      seen.push([await group.textContent(), await beat.textContent()]);
      await page.clock.runFor(100);
    }
    const groupChanges = seen.map((x, i) => (i > 0 && x[0] !== seen[i - 1][0] ? i : -1)).filter((i) => i > 0);
    assert.deepEqual(groupChanges, [6, 12], 'new groups at 600 and 1200 ms');
    assert.equal(seen.map((x) => x[1]).join(''), 'AAAABBBBCCCCD', 'syllables at 400, 800 and 1200 ms');
    for (const [g] of seen) assert.ok(g.split(' ').length <= 2, g);
    for (let i = 0; i < 30 && (await page.locator('.lx-quiz').count()) === 0; i += 1) await page.clock.runFor(10000);
    await answerEverything(page);
    await button(page, '✓ Gönder').click();
    await button(page, 'Kaydet ve bitir').click();
    await button(page, 'Kaydedildi').waitFor();
    const list = await sessions(page);
    assert.equal(list.length, 1);
    const [s] = list;
    assert.equal(s.module, 'İç Sesi Azaltma');
    assert.equal(typeof s.comp, 'number');
    assert.equal(s.comprehension, s.comp);
    assert.equal(s.wpm, 0);
    assert.deepEqual(problems, []);
    await context.close();
  });

  it('stops without a result and refuses a text without readable words', async () => {
    const { page, context, problems } = await start();
    await page.evaluate(() => window.LXShell.setCustomTexts([{ id: 'ct_bos', title: 'Boş', grade: 'all', wordCount: 0, lines: ['   '], questions: [], isCustom: true }]));
    await go(page, 'subvocal');
    await button(page, 'Başla').click();
    await page.clock.runFor(2000);
    // The quiet controls' back step (Escape) stops the run.
    await page.locator('.lx-activity-body').focus();
    await page.keyboard.press('Escape');
    await button(page, 'Başla').waitFor();
    await page.locator('select').selectOption({ label: 'Boş ✏️' });
    await button(page, 'Başla').click();
    await page.getByText('Bu çalışma için okunabilir bir metin bulunamadı. Başka bir metin seç.').waitFor();
    assert.equal((await sessions(page)).length, 0);
    assert.deepEqual(problems, []);
    await context.close();
  });
});
