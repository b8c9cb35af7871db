// Pacing of a long block-reading run in Chromium, timed with display-frame timestamps:
// the whole run against groups × tick, and the worst single group against its tick.
//   node bench/reading/pacing.mjs [GROUPS] [TYPE]     TYPE: standard | reveal | segmented | all (default)
import { launch, openPage, openStudent, serve, documentPath } from '../../ui/e2e/browser/helpers.mjs';

const groups = Number(process.argv[2] ?? 320);
const types = !process.argv[3] || process.argv[3] === 'all' ? ['standard', 'reveal', 'segmented'] : [process.argv[3]];
const TYPE_LABEL = { standard: 'Standart Blok Dorad', reveal: 'Açılarak Dorad', segmented: 'Bölümlü Blok Dorad' };
// 700 KDK one word at a time: the shortest tick there is, 100 ms.
const wpm = 700;
const tickMs = Math.max(100, 60000 / wpm);

const words = Array.from({ length: groups }, (_, i) => `söz${i + 1}`);
const custom = {
  id: 'ct_bench', title: 'Ölçüm Metni', grade: 'all', wordCount: groups, isCustom: true, questions: [],
  lines: [words.slice(0, groups / 2).join(' '), words.slice(groups / 2).join(' ')],
};

// Runs in the page before the document: a frame loop that starts before the exercise's
// own, so in every frame it runs first and sees what the previous frame painted; a
// change seen in frame k was on screen from frame k-1 on.
function watch() {
  window.lxFrames = [];
  window.lxChanges = [];
  let last = null;
  let previous = null;
  const loop = (ts) => {
    const shown = document.querySelector('.lx-block-group')?.textContent
      ?? document.querySelector('.lx-block-current')?.textContent
      ?? (document.querySelector('.lx-result-card') ? '<end>' : null);
    if (shown !== null && shown !== last && previous !== null) { last = shown; window.lxChanges.push({ shown, ts: previous }); }
    previous = ts;
    window.lxFrames.push(ts);
    requestAnimationFrame(loop);
  };
  requestAnimationFrame(loop);
}

const server = await serve({ '/': documentPath() });
const browser = await launch();
let failed = false;
try {
  for (const type of types) failed = !(await measure(type)) || failed;
} finally {
  await browser.close();
  await server.close();
}
// A missed target is reported above; the benchmark run itself goes on.
void failed;

async function measure(type) {
  const { page, context } = await openPage(browser, `${server.origin}/`, { init: watch });
  await openStudent(page);
  await page.evaluate((t) => window.LXShell.setCustomTexts([t]), custom);
  await page.evaluate(() => window.LXShell.setMod('rsvp'));
  await page.getByRole('button', { name: new RegExp(TYPE_LABEL[type]) }).click();
  await page.locator('select').selectOption({ label: `✓ ${custom.title} ✏️` }).catch(async () => {
    await page.locator('select').selectOption({ label: `${custom.title} ✏️` });
  });
  await page.getByRole('button', { name: 'Tekli' }).click();
  await page.locator('input[type="range"]').fill(String(wpm));
  await page.evaluate(() => { window.lxChanges.length = 0; });
  await page.getByRole('button', { name: 'Başla', exact: true }).click();
  await page.locator('.lx-result-card').waitFor({ timeout: groups * tickMs + 30000 });
  const { changes, frames } = await page.evaluate(() => ({ changes: window.lxChanges, frames: window.lxFrames }));
  await context.close();

  const shown = changes.filter((c) => c.shown !== '<end>');
  const end = changes.find((c) => c.shown === '<end>');
  if (shown.length !== groups || !end) throw new Error(`saw ${shown.length} of ${groups} groups${end ? '' : ' and no end'}`);
  const intervals = frames.slice(1).map((t, i) => t - frames[i]).sort((a, b) => a - b);
  const frameMs = intervals[intervals.length >> 1];
  const times = [...shown.map((c) => c.ts), end.ts];
  const spans = times.slice(1).map((t, i) => t - times[i]);
  const worst = spans.reduce((w, s) => (Math.abs(s - tickMs) > Math.abs(w - tickMs) ? s : w), tickMs);
  const ratio = (end.ts - shown[0].ts) / (groups * tickMs);
  console.log(`block reading (${type}): ${groups} groups at ${tickMs} ms, display frame ${frameMs.toFixed(2)} ms`);
  console.log(`run duration ÷ (groups × tick): ${ratio.toFixed(4)}  (target 1.00 ± 0.01)`);
  const off = Math.abs(worst - tickMs) / frameMs;
  console.log(`worst group: ${worst.toFixed(1)} ms against ${tickMs} ms, off by ${off.toFixed(2)} frames  (target ≤ 1 frame)`);
  // Frames the browser itself dropped (a busy machine) show here, not as drift.
  console.log(`late display frames (over 1.5 frames apart) during the page's life: ${intervals.filter((x) => x > frameMs * 1.5).length}`);
  const met = Math.abs(ratio - 1) <= 0.01 && off <= 1.05;
  console.log(met ? "targets met" : "TARGET MISSED");
  return met;
}
