// Walking an open programme day in the built document under the page's fake clock: block
// reading and the free reading modules are done in their real screens, every step whose
// exercise is not built yet is saved through the shell's own save operation.
import assert from 'node:assert/strict';

export const routeState = (page) => page.evaluate(() => ({
  mod: window.LXShell.getState().moduleKey,
  step: sessionStorage.getItem('smart_daily_current_step_id'),
  locked: sessionStorage.getItem('smart_daily_locked'),
}));

/** What a not-yet-built exercise would hand over for a step of the given module. */
export const STAND_IN_RESULTS = {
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

export async function saveThroughShell(page, mod, n) {
  const r = STAND_IN_RESULTS[mod];
  assert.ok(r, `no stand-in result for module ${mod}`);
  await page.evaluate((rec) => window.LXShell.addSession({
    id: Date.now(), date: new Date().toLocaleDateString('tr-TR', { day: '2-digit', month: '2-digit', year: 'numeric' }),
    grade: '6-7', color: '#2f6f6a', wpm: 0, comp: null, seconds: 60, wordCount: 200, ...rec,
  }), { title: `Çalışma ${n}`, ...r });
}

export async function answerEverything(page) {
  const groups = page.locator('.lx-question');
  await groups.first().waitFor();
  const n = await groups.count();
  for (let i = 0; i < n; i += 1) await groups.nth(i).locator('button').first().click();
}

/** A block reading from its setup, paced by the fake clock, to its quiz and save. */
export async function readBlocks(page) {
  await page.getByRole('button', { name: 'Başla', exact: true }).click();
  await page.locator('.lx-block-stage').first().waitFor();
  for (let i = 0; i < 40 && (await page.locator('.lx-quiz').count()) === 0; i += 1) await page.clock.runFor(10000);
  await answerEverything(page);
  await page.getByRole('button', { name: '✓ Gönder' }).click();
  await page.getByRole('button', { name: 'Kaydet ve bitir' }).click();
}

/** The free reading module (transfer reading or the day's pulse) on its locked text. */
export async function readFree(page) {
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

/** Lets the continue control act: presses "Devam et" when it holds the result. */
export async function moveOn(page, from) {
  for (let i = 0; i < 40; i += 1) {
    await page.clock.runFor(500);
    const now = await routeState(page);
    if (now.step !== from.step || now.mod !== from.mod || now.locked !== '1') return now;
    const button = page.getByRole('button', { name: 'Devam et' });
    if (await button.count()) await button.click();
  }
  throw new Error(`the continue control did not move on from ${from.step}`);
}

/** Works through the open day until the route closes; the step ids walked. */
export async function walkDay(page, { real }) {
  const done = [];
  for (let n = 1; n <= 14; n += 1) {
    const now = await routeState(page);
    if (now.locked !== '1') return done;
    done.push(now.step);
    if (real && now.mod === 'fixation') await readBlocks(page);
    else if (real && (now.mod === 'free' || now.mod === 'transfer')) await readFree(page);
    else await saveThroughShell(page, now.mod, n);
    await moveOn(page, now);
  }
  throw new Error('the day did not end');
}
