// Pacing of long paced runs in Chromium, timed with display-frame timestamps: block
// reading in its three types (the whole run against groups × tick, the worst group against
// its tick), guided reading (units of varying length) and the speed ladder (two passes of
// a rising tempo): run duration ÷ the sum of the intended unit times, the worst unit's
// error in display frames and the share of units more than one frame off.
//   node bench/reading/pacing.mjs [GROUPS] [TYPE]
//   TYPE: standard | reveal | segmented | pointer | ladder | all (default)
import { launch, openPage, openStudent, serve, documentPath } from '../../ui/e2e/browser/helpers.mjs';

const groups = Number(process.argv[2] ?? 320);
const types = !process.argv[3] || process.argv[3] === 'all' ? ['standard', 'reveal', 'segmented', 'pointer', 'ladder'] : [process.argv[3]];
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
    const ladder = document.querySelector('.lx-ladder-area [data-lx-unit-current="true"]');
    const shown = document.querySelector('.lx-block-group')?.textContent
      ?? document.querySelector('.lx-block-current')?.textContent
      ?? (ladder ? `${document.querySelector('.lx-ladder-status span')?.textContent ?? ''}|${ladder.textContent}` : null)
      ?? document.querySelector('.lx-guided-unit-current')?.textContent
      ?? (document.querySelector('.lx-result-card') || document.querySelector('#lx-retell') ? '<end>' : null);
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
  for (const type of types) {
    const met = type === 'pointer' ? await measurePointer() : type === 'ladder' ? await measureLadder() : await measure(type);
    failed = !met || failed;
  }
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

// ------------------------------------------------------------ guided reading and the ladder

/** Compares the seen unit changes with the intended unit times; prints and returns whether the targets were met. */
function report(name, changes, frames, intended) {
  const shown = changes.filter((c) => c.shown !== '<end>');
  const end = changes.find((c) => c.shown === '<end>');
  if (shown.length !== intended.length || !end) throw new Error(`${name}: saw ${shown.length} of ${intended.length} units${end ? '' : ' and no end'}`);
  const intervals = frames.slice(1).map((t, i) => t - frames[i]).sort((a, b) => a - b);
  const frameMs = intervals[intervals.length >> 1];
  const times = [...shown.map((c) => c.ts), end.ts];
  const spans = times.slice(1).map((t, i) => t - times[i]);
  const total = intended.reduce((a, b) => a + b, 0);
  const ratio = (end.ts - shown[0].ts) / total;
  // Unit error against its intended start from the anchor: no drift, each boundary within a frame.
  let planned = 0;
  const errors = shown.map((c, i) => { const e = Math.abs((c.ts - shown[0].ts) - planned) / frameMs; planned += intended[i]; return e; });
  errors.push(Math.abs((end.ts - shown[0].ts) - total) / frameMs);
  const worst = Math.max(...errors);
  const spanWorst = Math.max(...spans.map((s, i) => Math.abs(s - intended[i]) / frameMs));
  if (process.env.LX_BENCH_DEBUG) console.log(errors.slice(0, 12).map((e) => e.toFixed(2)).join(" "), changes.slice(0, 4).map((c) => c.shown).join(" / "), spans.slice(0, 8).map((s, i) => `${s.toFixed(1)}/${intended[i].toFixed(1)}`).join(" "));
  const offShare = errors.filter((e) => e > 1.05).length / errors.length;
  console.log(`${name}: ${intended.length} units, ${(total / 1000).toFixed(1)} s intended, display frame ${frameMs.toFixed(2)} ms`);
  console.log(`run duration ÷ sum of intended unit times: ${ratio.toFixed(4)}  (target 1.00 ± 0.01)`);
  console.log(`worst unit boundary off by ${worst.toFixed(2)} frames, worst single unit length off by ${spanWorst.toFixed(2)} frames  (target ≤ 1 frame)`);
  console.log(`units more than one frame off: ${(offShare * 100).toFixed(1)} %`);
  console.log(`late display frames (over 1.5 frames apart) during the page's life: ${intervals.filter((x) => x > frameMs * 1.5).length}`);
  const met = Math.abs(ratio - 1) <= 0.01 && worst <= 1.05;
  console.log(met ? 'targets met' : 'TARGET MISSED');
  return met;
}

// The pointer's pace rule, as the exercise applies it (kept here so the benchmark checks it from outside).
function groupMs(text, wpm) {
  const words = text.trim().split(/\s+/).length;
  const pause = /[.!?…]["'’”)]*$/u.test(text) ? 1.32 : /[,;:]["'’”)]*$/u.test(text) ? 1.14 : 1;
  return Math.max(120, (words / Math.max(40, wpm)) * 60000 * pause);
}

async function openGuided(key, text) {
  const { page, context } = await openPage(browser, `${server.origin}/`, { init: watch });
  await openStudent(page);
  await page.evaluate((t) => window.LXShell.setCustomTexts([t]), text);
  await page.evaluate((k) => window.LXShell.setMod(k), key);
  await page.locator('select').selectOption({ label: `${text.title} ✏️` }).catch(() => page.locator('select').selectOption({ label: `✓ ${text.title} ✏️` }));
  return { page, context };
}

async function measurePointer() {
  const n = Math.max(40, groups);
  // Two words a unit with sentence and clause ends: three different unit lengths.
  const words = Array.from({ length: n * 2 }, (_, i) => `söz${i + 1}${i % 10 === 9 ? '.' : i % 6 === 5 ? ',' : ''}`);
  const text = { id: 'ct_pointer', title: 'Rehber Ölçüm', grade: 'all', wordCount: words.length, isCustom: true, questions: [], lines: [words.join(' ')] };
  const speed = 300;
  const { page, context } = await openGuided('pointer', text);
  await page.getByRole('button', { name: '2 kelime' }).click();
  await page.locator('input[type="range"]').fill(String(speed));
  await page.getByRole('button', { name: /Başlat → Öngörü/ }).click();
  await page.getByRole('button', { name: 'Atla →' }).click();
  const ready = page.getByRole('button', { name: 'Hazırım · Metni Aç' });
  while ((await ready.count()) === 0) {
    await page.locator('.lx-kw-choice').first().click();
    await page.waitForTimeout(800);
  }
  await page.evaluate(() => { window.lxChanges.length = 0; });
  await ready.click();
  await page.locator('#lx-retell').waitFor({ timeout: 600000 });
  const units = await page.evaluate(() => window.lxChanges.filter((c) => c.shown !== '<end>').map((c) => c.shown));
  const { changes, frames } = await page.evaluate(() => ({ changes: window.lxChanges, frames: window.lxFrames }));
  await context.close();
  return report(`guided reading (window, 2 words at ${speed} KDK)`, changes, frames, units.map((u) => groupMs(u, speed)));
}

// The ladder's tempo and credit, as the exercise applies them.
function tempoAt(ms, base, target) {
  const ceiling = Math.max(1, Math.round(target));
  const start = Math.max(1, Math.min(ceiling, base));
  return Math.min(ceiling, Math.round(start * 1.2 ** Math.floor(ms / 30000)));
}
/** Running time at which the credit first covers `words` words. */
function timeForWords(words, base, target) {
  let t = 0;
  let left = words;
  for (;;) {
    const rate = tempoAt(t, base, target) / 60000;
    const stepEnd = (Math.floor(t / 30000) + 1) * 30000;
    const can = (stepEnd - t) * rate;
    if (can >= left - 1e-9) return t + left / rate;
    left -= can;
    t = stepEnd;
  }
}

async function measureLadder() {
  const words = Array.from({ length: Number(process.env.LX_LADDER_WORDS ?? 120) }, (_, i) => `söz${i + 1}`);
  const text = { id: 'ct_ladder', title: 'Merdiven Ölçüm', grade: 'all', wordCount: words.length, isCustom: true, questions: [], lines: [words.join(' ')] };
  const base = 150;
  const target = 180;
  const { page, context } = await openGuided('ladder', text);
  await page.locator('input[type="range"]').fill(String(base));
  await page.evaluate(() => { window.lxChanges.length = 0; });
  await page.getByRole('button', { name: 'Başla', exact: true }).click();
  await page.locator('.lx-result-card').waitFor({ timeout: 600000 });
  const { changes, frames } = await page.evaluate(() => ({ changes: window.lxChanges, frames: window.lxFrames }));
  await context.close();
  // A unit's boundary falls where the credit covers every word up to its end (rows may cut a group short).
  const sizes = changes.filter((c) => c.shown !== '<end>').map((c) => c.shown.split('|')[1].trim().split(/\s+/).length);
  let sum = 0;
  const bounds = [0, ...sizes.map((w) => timeForWords((sum += w), base, target))];
  const intended = bounds.slice(1).map((t, i) => t - bounds[i]);
  return report(`speed ladder (2 × ${words.length} words, ${base} → ${target} KDK)`, changes, frames, intended);
}
