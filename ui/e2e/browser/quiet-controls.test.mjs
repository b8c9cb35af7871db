// The quiet controls around an exercise, driven with real keyboard, mouse and touch
// input against a practice exercise on the `free` key.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, openStudent } from './helpers.mjs';
import { browser, url, useServedDocument } from './harness.mjs';
import { buildPracticeDocument } from './fixture.mjs';

useServedDocument(async () => ({ '/': { file: await buildPracticeDocument(), policy: false } }));

async function startReading(options) {
  const opened = await openPage(browser, url, options);
  await openStudent(opened.page);
  await opened.page.evaluate(() => window.LXShell.setMod('free'));
  await opened.page.getByRole('button', { name: 'Başla' }).click();
  await opened.page.waitForSelector('#practice-note');
  return opened;
}

/**
 * A finger dragged down the screen, then a tap: touch pointer movement plus the mouse
 * events browsers synthesise after a tap. (A sideways swipe would go back in history.)
 */
async function swipe(page, cdp, from, to) {
  const point = ([x, y]) => [{ x, y, id: 1 }];
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point(from) });
  for (let i = 1; i <= 5; i += 1) {
    const at = [from[0] + ((to[0] - from[0]) * i) / 5, from[1] + ((to[1] - from[1]) * i) / 5];
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: point(at) });
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await page.touchscreen.tap(to[0], to[1]);
}

const practice = (page) => page.evaluate(() => window.practice);
const strip = (page) => page.getByRole('toolbar', { name: 'Çalışma kontrolleri' });

describe('Escape', () => {
  it('goes back through the action the exercise registered', async () => {
    const { page, context } = await startReading();
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: 'Başla' }).waitFor();
    assert.equal((await practice(page)).backs, 1);
    assert.equal(await page.evaluate(() => window.LXShell.getState().moduleKey), 'free');
    // Without a registered action Escape leaves the exercise.
    await page.keyboard.press('Escape');
    await page.waitForSelector('#lx-home-title');
    assert.equal((await practice(page)).backs, 1);
    await context.close();
  });
});

describe('Enter', () => {
  it('finishes a reading only from the screen, never from a text field or a disabled control', async () => {
    const { page, context } = await startReading();
    assert.equal(await page.evaluate(() => document.activeElement?.classList.contains('lx-activity-body')), true,
      'the exercise screen takes the keyboard when the reading begins');
    await page.locator('#practice-note').fill('ilk not');
    await page.locator('#practice-note').press('Enter');
    await page.locator('#practice-lock').check();
    await page.locator('.lx-activity-body').focus();
    await page.keyboard.press('Enter');
    await page.keyboard.press('Control+Enter');
    assert.equal((await practice(page)).finished, 0);
    assert.equal(await page.locator('#practice-note').inputValue(), 'ilk not');

    await page.locator('#practice-lock').uncheck();
    await page.locator('.lx-activity-body').focus();
    await page.keyboard.press('Enter');
    await page.waitForSelector('#practice-result');
    assert.equal((await practice(page)).finished, 1);
    await context.close();
  });

  it('is offered as the strip\u2019s finish button while the marked control stays out of sight', async () => {
    const { page, context } = await startReading();
    assert.equal(await page.locator('[data-lx-enter-finish]').isVisible(), false);
    await page.mouse.move(300, 300);
    await page.mouse.move(320, 310);
    await strip(page).getByRole('button', { name: 'Okumayı bitir (Enter)' }).click();
    await page.waitForSelector('#practice-result');
    assert.equal(await strip(page).getByRole('button', { name: 'Okumayı bitir (Enter)' }).count(), 0);
    await context.close();
  });
});

describe('control strip', () => {
  it('stays hidden under touch, shows on pointer movement and hides 1800 ms later', async () => {
    const { page, context } = await openPage(browser, url, { hasTouch: true });
    await page.clock.install();
    await openStudent(page);
    await page.evaluate(() => window.LXShell.setMod('free'));
    const visible = () => strip(page).getAttribute('data-visible');
    await page.evaluate(() => {
      window.touchMoves = 0;
      window.addEventListener('pointermove', (e) => { if (e.pointerType === 'touch') window.touchMoves += 1; });
    });
    const cdp = await context.newCDPSession(page);
    await swipe(page, cdp, [400, 200], [420, 500]);
    await swipe(page, cdp, [700, 600], [690, 250]);
    await page.clock.runFor(100);
    assert.ok(await page.evaluate(() => window.touchMoves) > 0, 'the page saw touch movement');
    assert.equal(await visible(), 'false');
    assert.equal(await strip(page).evaluate((el) => getComputedStyle(el).opacity), '0');

    await page.mouse.move(100, 100);
    await page.mouse.move(140, 120);
    assert.equal(await visible(), 'true');
    await page.clock.runFor(1700);
    await page.mouse.move(160, 130);
    await page.clock.runFor(1700);
    assert.equal(await visible(), 'true', 'each movement restarts the wait');
    await page.clock.runFor(200);
    assert.equal(await visible(), 'false');
    await context.close();
  });

  it('shows when it takes the focus, and is named for screen readers', async () => {
    const { page, context } = await startReading();
    await page.getByRole('button', { name: 'Çalışmadan geri dön (Esc)' }).focus();
    assert.equal(await strip(page).getAttribute('data-visible'), 'true');
    await context.close();
  });
});

describe('exit question', () => {
  it('opens on Escape during a protected measurement, traps Tab and sends the exit event', async () => {
    const { page, context } = await startReading();
    await page.evaluate(() => window.setMeasurement('reading'));
    await page.keyboard.press('Escape');
    const dialog = page.getByRole('alertdialog', { name: 'Ölçümden çıkılsın mı?' });
    await dialog.waitFor();
    assert.equal((await practice(page)).backs, 0, 'the registered back action is not used while measuring');
    const focused = () => page.evaluate(() => document.activeElement?.textContent);
    assert.equal(await focused(), 'Devam et');
    const order = [];
    for (const key of ['Tab', 'Tab', 'Tab', 'Shift+Tab', 'Shift+Tab']) { await page.keyboard.press(key); order.push(await focused()); }
    assert.deepEqual(order, ['Ölçümden çık', 'Devam et', 'Ölçümden çık', 'Devam et', 'Ölçümden çık']);

    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await page.locator('#practice-note').count(), 1, 'closing the question keeps the reading');

    await page.keyboard.press('Escape');
    await dialog.waitFor();
    await page.getByRole('button', { name: 'Devam et' }).click();
    await dialog.waitFor({ state: 'detached' });
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: 'Ölçümden çık' }).click();
    await dialog.waitFor({ state: 'detached' });
    const p = await practice(page);
    assert.deepEqual([p.exits, p.finished], [1, 0]);
    await context.close();
  });

  it('asks first when the strip\u2019s back button is used during a measurement', async () => {
    const { page, context } = await startReading();
    await page.evaluate(() => window.setMeasurement('quiz'));
    await page.getByRole('button', { name: 'Çalışmadan geri dön (Esc)' }).focus();
    await page.keyboard.press('Enter');
    await page.getByRole('alertdialog').waitFor();
    assert.equal(await page.evaluate(() => window.LXShell.getState().moduleKey), 'free');
    await context.close();
  });
});
