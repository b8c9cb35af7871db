// Item timing of the dual-task stream and the number-recall flashes: each item's on-screen
// time (first drawn frame to the first frame without it) against its intended time, in
// Chromium and in the real host, each beside a bare animation in the same engine and run.
//   node bench/attention/timing.mjs [chromium|host|all]      (the host part needs a display:
//   run it through scripts/headless.sh, as bench/run.sh does)
import { launch, openPage, openStudent, serve, documentPath } from '../../ui/e2e/browser/helpers.mjs';

const want = process.argv[2] ?? 'all';
const DUAL_TIMES = [350, 420, 480, 540, 600, 660, 720, 800];

// In the page: a frame loop that watches one selector. Started before the exercise's own
// loop, it runs first in every frame and sees what the previous frame painted, so a change
// seen in frame k was on screen from frame k-1 on.
const WATCH = `(() => {
  window.lxWatch = { frames: [], changes: [], selector: null, last: null };
  let previous = null;
  const loop = (ts) => {
    const w = window.lxWatch;
    if (w.selector) {
      const el = document.querySelector(w.selector);
      const key = el && el.textContent.trim() !== '' ? (el.getAttribute('data-lx-item') ?? '') + '|' + el.textContent : null;
      if (key !== w.last && previous !== null) {
        w.changes.push({ key, ms: el ? Number(el.getAttribute('data-lx-ms') ?? NaN) : NaN, ts: previous });
        w.last = key;
      }
    }
    previous = ts;
    w.frames.push(ts);
    requestAnimationFrame(loop);
  };
  requestAnimationFrame(loop);
})();`;

// In the page: the bare animation, the plainest anchored frame loop there is, drawing the
// same kind of items into a plain element of its own.
const BARE = `(durations) => new Promise((done) => {
  const el = document.createElement('p');
  el.id = 'lx-bare';
  Object.assign(el.style, { position: 'fixed', left: '40%', top: '40%', font: '700 64px sans-serif', zIndex: 99 });
  document.body.append(el);
  let anchor = null, shown = -1, next = 0;
  const frame = (ts) => {
    if (anchor === null) anchor = ts;
    while (ts - anchor >= next) {
      shown += 1;
      if (shown >= durations.length) { el.remove(); done(); return; }
      next += durations[shown];
      el.setAttribute('data-lx-item', String(shown));
      el.setAttribute('data-lx-ms', String(durations[shown]));
      el.textContent = 'KELİME' + (shown % 7);
    }
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
})`;

/** On-screen time of each item: from its change to the next change. */
function table(watch, fixedMs) {
  const { changes, frames } = watch;
  const intervals = frames.slice(1).map((t, i) => t - frames[i]).sort((a, b) => a - b);
  const frameMs = intervals[intervals.length >> 1] || 16.67;
  const items = [];
  for (let i = 0; i < changes.length - 1; i += 1) {
    if (changes[i].key === null) continue;
    const intended = fixedMs ?? changes[i].ms;
    items.push({ intended, shown: changes[i + 1].ts - changes[i].ts });
  }
  const offs = items.map((x) => Math.abs(x.shown - x.intended) / frameMs);
  const worst = offs.length ? Math.max(...offs) : NaN;
  const within = offs.filter((o) => o <= 1.05).length;
  const mean = offs.length ? offs.reduce((a, b) => a + b, 0) / offs.length : NaN;
  return { count: items.length, frameMs, worst, within, mean, late: intervals.filter((x) => x > frameMs * 1.5).length };
}

/** Chromium: every item within one frame. Host: no worse than the bare animation beside it. */
function verdict(engine, rows, strict) {
  const by = Object.fromEntries(rows);
  for (const [ex, bare] of [['dual-task stream', 'bare animation (stream times)'], ['number-recall flashes', 'bare animation (260 ms)']]) {
    const e = by[ex];
    const b = by[bare];
    const ratio = e.worst / Math.max(1, b.worst);
    const met = strict ? e.within === e.count : e.worst <= Math.max(1.05, b.worst) && e.within / e.count >= b.within / b.count;
    console.log(`${engine}: ${ex}: worst ÷ bare worst ${ratio.toFixed(2)}, within one frame ${(e.within / e.count).toFixed(2)} against ${(b.within / b.count).toFixed(2)}: ${met ? 'target met' : 'TARGET MISSED'}`);
  }
}

function print(engine, rows) {
  console.log(`\n${engine}`);
  console.log('what                         items  frame ms  within 1 frame  mean off (frames)  worst off (frames)  late frames');
  for (const [name, t] of rows) {
    console.log(`${name.padEnd(28)} ${String(t.count).padStart(5)}  ${t.frameMs.toFixed(2).padStart(8)}  ${`${t.within}/${t.count}`.padStart(14)}  ${t.mean.toFixed(3).padStart(17)}  ${t.worst.toFixed(2).padStart(18)}  ${String(t.late).padStart(11)}`);
  }
}

const STUDENT = { id: 'ogr-b', name: 'Ölçüm', grade: '6-7', gradeLevel: 6, baselineWpm: 140, targetWpm: 180, assignedModules: [], workedTextTitles: [], createdAt: '05.11.2026' };
const bareDurations = Array.from({ length: 60 }, (_, i) => DUAL_TIMES[(i * 5) % 8]);

/** The same steps in either engine, through `run(body)` (an async function body in the page). */
async function measureAll(run) {
  // Long waits are polled from here in short calls: a driver call has a time limit.
  const until = async (cond, limitMs = 90000) => {
    const end = Date.now() + limitMs;
    while (Date.now() < end) {
      if (await run(`return !!(${cond});`)) return;
      await new Promise((r) => setTimeout(r, 300));
    }
    throw new Error(`timed out waiting for ${cond}`);
  };
  const watch = (sel) => run(`const w = window.lxWatch; w.changes = []; w.last = null; w.selector = ${JSON.stringify(sel)}; return true;`);
  const take = async () => {
    await new Promise((r) => setTimeout(r, 150));
    return run(`const w = window.lxWatch; w.selector = null; return { changes: w.changes, frames: w.frames.slice(-4000) };`);
  };
  const bareRun = async (durations) => {
    await watch('#lx-bare');
    await run(`window.lxBareDone = false; (${BARE})(${JSON.stringify(durations)}).then(() => { window.lxBareDone = true; }); return true;`);
    await until('window.lxBareDone');
    return take();
  };
  const click = async (label) => {
    await until(`[...document.querySelectorAll('button')].some((x) => x.textContent === ${JSON.stringify(label)})`);
    await run(`[...document.querySelectorAll('button')].find((x) => x.textContent === ${JSON.stringify(label)}).click(); return true;`);
  };

  // Bare animation first, in the same document and engine.
  const bare = await bareRun(bareDurations);
  const bare260 = await bareRun(Array(16).fill(260));

  // The dual task: straight through the stream, the mid-stream number taken at once.
  await run(`window.LXShell.setMod('dualtask'); return true;`);
  await click('İlk Sayıyı Göster');
  await click('Aklımda · Hedef Kelimeyi Göster');
  await watch('.lx-dual-stream');
  await click('Başla');
  await click('Aklımda · Kelimelere Devam Et');
  await until(`document.querySelector('#lx-dual-a')`);
  const dual = await take();

  // Number recall: one round of 16 flashes.
  await run(`window.LXShell.setMod('home'); return true;`);
  await new Promise((r) => setTimeout(r, 200));
  await run(`window.LXShell.setMod('attblink'); return true;`);
  await watch('.lx-blink-item');
  await click('Başla');
  await until(`document.querySelector('.lx-blink-recall')`);
  const flashes = await take();
  return [
    ['bare animation (stream times)', table(bare)],
    ['dual-task stream', table(dual)],
    ['bare animation (260 ms)', table(bare260, 260)],
    ['number-recall flashes', table(flashes, 260)],
  ];
}

if (want === 'all' || want === 'chromium') {
  const server = await serve({ '/': documentPath() });
  const browser = await launch();
  try {
    const { page, context } = await openPage(browser, `${server.origin}/`, { init: WATCH });
    await openStudent(page, STUDENT);
    const run = (body) => page.evaluate(`(async () => { ${body} })()`);
    const rows = await measureAll(run);
    print('Chromium', rows);
    verdict('Chromium', rows, true);
    await context.close();
  } finally {
    await browser.close();
    await server.close();
  }
}

if (want === 'all' || want === 'host') {
  const { startHost } = await import('../../ui/e2e/host/webdriver.mjs');
  const host = await startHost();
  try {
    await host.waitFor(`return window.LXShell && window.LXShell.getState ? true : null;`, { timeoutMs: 20000 });
    await host.run(`${WATCH}; return true;`);
    await host.run(`window.LXShell.openStudent(${JSON.stringify(STUDENT)}, { sessions: [{ id: 1, date: '04.11.2026', module: 'Manuel Ölçüm', title: 'İlk', wpm: 140, comp: 80, manual: true }], level: null }); return true;`);
    const rows = await measureAll((body) => host.run(body));
    print('Real host (WebKitGTK)', rows);
    verdict('Real host', rows, false);
  } finally {
    await host.quit();
  }
}
