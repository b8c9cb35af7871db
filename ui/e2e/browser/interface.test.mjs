// Interface faults found in review, checked in the built document: one mark per quiz
// answer and the score brought into view, a visible way on from a reading's end card,
// the daily screen's next action above the fold, and a pasted PIN kept whole.
// Screenshots go to build/test-results/screenshots for a look by eye.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { openPage, openStudent, uiDir } from './helpers.mjs';
import { browser, url, useServedDocument } from './harness.mjs';

const shots = resolve(uiDir, '..', 'build/test-results/screenshots');
before(() => mkdirSync(shots, { recursive: true }));
useServedDocument();

async function start([width, height], { student = true } = {}) {
  const opened = await openPage(browser, url);
  await opened.page.setViewportSize({ width, height });
  await opened.page.clock.install();
  if (student) await openStudent(opened.page);
  return opened;
}

const baseline = (page) => page.evaluate(() => window.LXShell.addSession({
  id: 1767600000000, date: '05.01.2026', wpm: 150, module: 'Seviye Testi', baselineMeasurement: true, grade: '6-7', gradeLevel: 6,
  title: 'Başlangıç', comp: 80, seconds: 80, wordCount: 200, color: '#38bdf8',
}));

/** Whether the element lies wholly inside the window, polled for a while (a smooth scroll takes a moment). */
async function inView(locator, page, tries = 40) {
  for (let i = 0; i < tries; i += 1) {
    const box = await locator.boundingBox();
    const vp = page.viewportSize();
    if (box && box.y >= 0 && box.y + box.height <= vp.height) return true;
    await new Promise((r) => setTimeout(r, 50));
  }
  return false;
}

describe('a free reading to its end', () => {
  it('marks each answer once, brings the score into view and ends with a visible way home', async () => {
    const { page, context, problems } = await start([1024, 700]);
    await baseline(page);
    await page.evaluate(() => window.LXShell.setMod('free'));
    await page.getByRole('button', { name: 'Başla', exact: true }).click();
    await page.locator('.lx-reading-surface').waitFor();
    await page.clock.fastForward(40000);
    await page.locator('.lx-activity-body').focus();
    await page.keyboard.press('Enter');
    const groups = page.locator('.lx-question');
    await groups.first().waitFor();
    const n = await groups.count();
    // The second option everywhere: for true/false that is "✗ Yanlış".
    for (let i = 0; i < n; i += 1) await groups.nth(i).locator('button').nth(1).click();
    await page.getByRole('button', { name: '✓ Gönder' }).click();
    const labels = await page.locator('.lx-option').allTextContents();
    assert.equal(labels.filter((l) => /^[✓✗] [✓✗] /.test(l)).length, 0, labels.join(' | '));
    assert.ok(labels.some((l) => l.startsWith('✓ ')), 'the right answers are marked');
    assert.ok(await inView(page.locator('.lx-score'), page), 'the score is on screen after "Gönder"');
    await page.screenshot({ path: resolve(shots, 'quiz-score-1024x700.png') });

    await page.getByRole('button', { name: 'Kaydet ve bitir' }).click();
    const way = page.getByRole('button', { name: 'Ana sayfaya dön' });
    await way.waitFor({ state: 'visible' });
    assert.ok(await inView(way, page), 'the way on is on screen');
    await page.screenshot({ path: resolve(shots, 'free-end-1024x700.png') });
    await way.click();
    await page.waitForFunction(() => window.LXShell.getState().moduleKey === 'home');
    assert.deepEqual(problems, []);
    await context.close();
  });
});

describe('the daily screen', () => {
  for (const size of [[1024, 700], [1920, 1080]]) {
    it(`shows the day's next action without scrolling at ${size.join('×')}, with one way home`, async () => {
      const { page, context, problems } = await start(size);
      await baseline(page);
      await page.evaluate(() => window.LXShell.setMod('daily'));
      const open = page.getByRole('button', { name: 'Sıradaki çalışmayı aç' });
      await open.waitFor();
      assert.ok(await inView(open, page, 1), `"Sıradaki çalışmayı aç" is below the fold: ${JSON.stringify(await open.boundingBox())}`);
      assert.equal(await page.getByRole('button', { name: '← Ana sayfaya dön' }).count(), 1);
      assert.equal(await page.getByRole('heading', { name: /Günlük Program/ }).count(), 1);
      await page.screenshot({ path: resolve(shots, `daily-${size.join('x')}.png`) });
      await page.screenshot({ path: resolve(shots, `daily-full-${size.join('x')}.png`), fullPage: true });
      assert.deepEqual(problems, []);
      await context.close();
    });
  }
});

describe('the access screen', () => {
  it('keeps all six digits of a PIN pasted with dashes', async () => {
    const { page, context } = await start([1024, 700], { student: false });
    const pin = page.getByLabel('4–6 haneli öğrenci şifresi');
    await pin.waitFor();
    await pin.focus();
    await page.keyboard.insertText('12-34-56');
    assert.equal(await pin.inputValue(), '123456');
    await context.close();
  });
});

/** WCAG contrast ratio of two CSS colours "rgb(r, g, b)". */
function contrast(fg, bg) {
  const lum = (c) => {
    const [r, g, b] = c.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number).map((v) => {
      const s = v / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [a, b] = [lum(fg), lum(bg)].sort((x, y) => y - x);
  return (a + 0.05) / (b + 0.05);
}

describe('legibility', () => {
  it('locked step rows keep their text at 4.5:1 or more', async () => {
    const { page, context } = await start([1024, 700]);
    await baseline(page);
    await page.evaluate(() => window.LXShell.setMod('daily'));
    await page.locator('.lx-step[data-state="locked"]').first().waitFor();
    const rows = await page.evaluate(() => [...document.querySelectorAll('.lx-step[data-state="locked"] .lx-step-desc, .lx-step[data-state="locked"] .lx-step-name')].map((el) => {
      let opacity = 1;
      for (let n = el; n; n = n.parentElement) opacity *= Number(getComputedStyle(n).opacity);
      const body = el.closest('.lx-step-body');
      return { color: getComputedStyle(el).color, bg: getComputedStyle(body).backgroundColor, opacity };
    }));
    assert.ok(rows.length > 0);
    for (const r of rows) {
      assert.equal(r.opacity, 1, 'locked text is not faded');
      assert.ok(contrast(r.color, r.bg) >= 4.5, `${r.color} on ${r.bg}: ${contrast(r.color, r.bg).toFixed(2)}`);
    }
    await context.close();
  });

  it('the quiet controls do not cover a reading\'s title at 1024 px', async () => {
    for (const [key, startLabel] of [['free', 'Başla'], ['assess', '▶ Teste Başla']]) {
      const { page, context } = await start([1024, 700]);
      await page.evaluate((k) => window.LXShell.setMod(k), key);
      await page.getByRole('button', { name: startLabel, exact: true }).click();
      await page.locator('.lx-reading-surface').waitFor();
      await page.mouse.move(200, 200);
      await page.mouse.move(220, 210);
      const strip = await page.locator('.lx-quiet-strip').boundingBox();
      const title = await page.locator('.lx-reading-surface h2').boundingBox();
      const overlaps = strip.x < title.x + title.width && title.x < strip.x + strip.width && strip.y < title.y + title.height && title.y < strip.y + strip.height;
      assert.equal(overlaps, false, `${key}: strip ${JSON.stringify(strip)} title ${JSON.stringify(title)}`);
      await page.screenshot({ path: resolve(shots, `reading-${key}-strip-1024x700.png`) });
      await context.close();
    }
  });
});

describe('the words students read', () => {
  it('say "Okuma", never the old word, address the student as "sen" and write "%80"', async () => {
    const { page, context } = await start([1280, 820], { student: false });
    await page.locator('.lx-access-form').waitFor();
    const seen = [await page.locator('body').innerText()];
    assert.match(seen[0], /OKUMA MERKEZİ/);
    await openStudent(page);
    seen.push(await page.locator('body').innerText());
    await baseline(page);
    for (const key of ['home', 'daily', 'stats', 'free', 'assess', 'rsvp', 'manualbase']) {
      await page.evaluate((k) => window.LXShell.setMod(k), key);
      await page.waitForFunction((k) => window.LXShell.getState().moduleKey === k, key);
      await page.waitForTimeout(50);
      seen.push(`${key}: ${await page.locator('body').innerText()}`);
    }
    const all = seen.join('\n');
    assert.doesNotMatch(all, /Dorad|DORAD|Diderorod/);
    assert.doesNotMatch(all, /\b\d+%/);
    assert.doesNotMatch(all, /[a-zçğıöşü](ınız|iniz|unuz|ünüz)\b|(yın|yin|yun|yün)\.|siniz\.|sınız\./);
    await context.close();
  });
});
