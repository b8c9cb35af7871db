// The built document in headless Chromium: start-up over damaged storage, the start-up
// failure path, navigation rules and the persistent store across a reload.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { documentPath, openPage, openStudent } from './helpers.mjs';
import { browser, url, useServedDocument } from './harness.mjs';

useServedDocument();

const GARBAGE = {
  hr_roster: '{"id":"kayıp"',
  hr_alldata: '[1,2,3]',
  hr_custom_texts: '{"not":"a list"}',
  'smart_daily_program_progress_v2_ogr-1': 'nonsense',
  lx_account_state_v1: '\u0000\u0001',
};

describe('start-up', () => {
  it('starts over damaged stored values, shows the access area and rewrites nothing', async () => {
    const { page, context, problems } = await openPage(browser, url, {
      init: (values) => { if (!sessionStorage.getItem('seeded')) { for (const [k, v] of Object.entries(values)) localStorage.setItem(k, v); sessionStorage.setItem('seeded', '1'); } },
      initArg: GARBAGE,
    });
    await page.waitForSelector('.lx-shell[data-lx-ready="true"]');
    assert.equal(await page.locator('#lx-boot').count(), 0, 'the boot card is replaced');
    assert.equal(await page.locator('h1').first().textContent(), 'Okurova Eğitim Kurumları');
    assert.equal(await page.locator('#lx-access-title').textContent(), 'Öğrenci girişi');
    assert.equal(await page.locator('footer').textContent(), 'Okurova Hızlı Okuma Programı');
    await page.waitForTimeout(200);
    const stored = await page.evaluate((keys) => Object.fromEntries(keys.map((k) => [k, localStorage.getItem(k)])), Object.keys(GARBAGE));
    assert.deepEqual(stored, GARBAGE);
    const state = await page.evaluate(() => { const s = window.LXShell.getState(); return [s.roster.length, Object.keys(s.allData).length, s.customTexts.length]; });
    assert.deepEqual(state, [0, 0, 0]);
    // Styles come through the host's policy: the nonce'd sheet applies and nothing is blocked.
    assert.equal(await page.locator('.lx-shell').evaluate((el) => getComputedStyle(el).backgroundColor), 'rgb(244, 241, 234)');
    assert.deepEqual(problems, []);

    // The first change rewrites the changed values only; the rest stays as it was.
    await openStudent(page);
    const after = await page.evaluate(() => ({
      roster: JSON.parse(localStorage.getItem('hr_roster')).map((r) => r.id),
      data: Object.keys(JSON.parse(localStorage.getItem('hr_alldata'))),
      texts: localStorage.getItem('hr_custom_texts'),
      account: localStorage.getItem('lx_account_state_v1'),
    }));
    assert.deepEqual(after, { roster: ['ogr-1'], data: ['ogr-1'], texts: GARBAGE.hr_custom_texts, account: GARBAGE.lx_account_state_v1 });
    await context.close();
  });

  it('builds a document whose every style block carries the nonce placeholder', () => {
    const html = readFileSync(documentPath(), 'utf8');
    const tags = html.match(/<style\b[^>]*>/g) ?? [];
    assert.ok(tags.length > 0);
    for (const t of tags) assert.match(t, /nonce="LX_STYLE_NONCE_PLACEHOLDER"/);
    assert.doesNotMatch(html, /\sstyle="/);
  });

  it('lets the boot card report a failure the shell caught while starting', async () => {
    const { page, context } = await openPage(browser, url, {
      // Another object already holding the shell's global name makes the start fail.
      init: () => Object.defineProperty(window, 'LXShell', { value: {}, configurable: false, writable: false }),
    });
    await page.waitForFunction(() => document.getElementById('lx-boot-message')?.textContent !== 'Hazırlanıyor…');
    assert.equal(await page.locator('#lx-boot-message').textContent(), 'Program başlatılamadı. Yeniden deneyebilirsin.');
    assert.equal(await page.locator('#lx-boot-retry').isVisible(), true);
    await context.close();
  });
});

describe('navigation', () => {
  it('shows the home for unknown keys and goes back from an exercise card with Escape', async () => {
    const { page, context, problems } = await openPage(browser, url);
    await openStudent(page);
    assert.equal(await page.locator('#lx-home-title').textContent(), 'Merhaba, Deniz! 👋');
    assert.equal(await page.locator('.lx-header').count(), 0, 'the home hides the shell header');
    await page.evaluate(() => window.LXShell.setMod('periph'));
    assert.equal(await page.locator('#lx-home-title').count(), 1);

    // With a baseline the home opens its library.
    await page.evaluate(() => window.LXShell.appendSession('ogr-1', { id: 1, date: '05.01.2026', module: 'Manuel Ölçüm', title: 'İlk', wpm: 140, comp: 80, manual: true }));
    await page.click('[data-lx-category="eye"]');
    await page.click('[data-lx-door="schulte"]');
    // The number table's size choice: on the quiet surface only its eleven size buttons show.
    await page.waitForSelector('.lx-schulte-sizes');
    assert.equal(await page.locator('.lx-schulte-size').count(), 11);
    assert.equal(await page.getByRole('heading', { name: 'Sayı Tablosu' }).isVisible(), false);
    assert.equal(await page.locator('.lx-activity-toolbar').count(), 0, 'a quiet surface has no toolbar');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#lx-home-title');

    await page.click('[data-lx-door="stats"]');
    assert.equal(await page.locator('.lx-activity-title').textContent(), 'Gelişim');
    await page.click('.lx-activity-toolbar button');
    await page.waitForSelector('#lx-home-title');
    assert.deepEqual(problems, []);
    await context.close();
  });

  it('lands on the homework page for home while homework is active, ending its activity', async () => {
    const { page, context } = await openPage(browser, url, {
      init: () => {
        let active = { code: 'rsvp' };
        window.homeworkExits = 0;
        window.LXHomework = { getActive: () => active, exit: () => { window.homeworkExits += 1; active = null; } };
      },
    });
    await openStudent(page);
    const exitsAtHome = await page.evaluate(() => window.homeworkExits);
    await page.evaluate(() => { window.LXHomework.getActive = () => ({ code: 'rsvp' }); window.LXShell.setMod('rsvp'); window.LXShell.setMod('home'); });
    assert.equal(await page.evaluate(() => window.LXShell.getState().moduleKey), 'homework');
    assert.equal(await page.evaluate(() => window.homeworkExits), exitsAtHome + 1);
    await context.close();
  });

  it('refuses every key but free during a protected measurement', async () => {
    const { page, context } = await openPage(browser, url, {
      init: () => {
        window.notices = 0;
        window.LXMeasurementFlow = {
          getActive: () => ({ phase: 'quiz' }), blocks: (k) => k !== 'free', notify: () => { window.notices += 1; },
        };
      },
    });
    await page.waitForSelector('.lx-shell[data-lx-ready="true"]');
    await page.evaluate(() => window.LXShell.openStudent({ id: 'ogr-2', name: 'Ece', grade: '8' }, null));
    const seen = await page.evaluate(() => {
      const keys = [];
      for (const k of ['rsvp', 'free', 'home', 'daily']) { window.LXShell.setMod(k); keys.push(window.LXShell.getState().moduleKey); }
      return { keys, notices: window.notices };
    });
    assert.deepEqual(seen, { keys: ['home', 'free', 'free', 'free'], notices: 3 });
    await context.close();
  });
});

describe('logout', () => {
  it('asks first, then returns to the access screen keeping the roster and the records', async () => {
    const { page, context } = await openPage(browser, url);
    await openStudent(page);
    await page.getByRole('button', { name: 'Öğrenci hesabından çık' }).click();
    const dialog = page.getByRole('alertdialog');
    assert.match(await dialog.textContent(), /Kaydedilmiş çalışmalar silinmez\./);
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => window.LXShell.getState().screen), 'student');

    await page.getByRole('button', { name: 'Öğrenci hesabından çık' }).click();
    await page.getByRole('button', { name: 'Çıkış yap' }).click();
    await page.waitForSelector('#lx-access-title');
    const state = await page.evaluate(() => {
      const s = window.LXShell.getState();
      return { student: s.currentStudent, roster: s.roster.length, stored: JSON.parse(localStorage.getItem('hr_roster')).length };
    });
    assert.deepEqual(state, { student: null, roster: 1, stored: 1 });
    await context.close();
  });
});

describe('persistent store', () => {
  it('keeps the roster and data across a reload and reads them back at start', async () => {
    const { page, context } = await openPage(browser, url);
    await openStudent(page);
    await page.evaluate(() => window.LXShell.setStudentLevel('l2'));
    await page.reload();
    await page.waitForSelector('.lx-shell[data-lx-ready="true"]');
    const state = await page.evaluate(() => {
      const s = window.LXShell.getState();
      return { screen: s.screen, roster: s.roster.map((r) => r.name), level: s.allData['ogr-1']?.level };
    });
    assert.deepEqual(state, { screen: 'student_access', roster: ['Deniz Yıldız'], level: 'l2' });
    await context.close();
  });
});
