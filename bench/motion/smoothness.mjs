// Motion smoothness of follow-and-remember over one whole section (18 objects): dropped
// frames while an object travels (a position step larger than one frame's share of the
// 1800 ms travel) and each object's travel time against 1800 ms, in Chromium and in the real
// host, each beside a bare animation page in the same engine and run.
//   node bench/motion/smoothness.mjs [chromium|host|all]   (the host part needs a display:
//   run it through scripts/headless.sh, as bench/run.sh does)
import { launch, openPage, openStudent, serve, documentPath } from '../../ui/e2e/browser/helpers.mjs';
import { readFileSync } from 'node:fs';
import { resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const want = process.argv[2] ?? 'all';
const TRAVEL = 1800;
const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

// In the page: a frame loop started before the exercise's own; it runs first in every frame
// and reads what the previous frame painted (object index and position of the moving group).
const WATCH = `(() => {
  window.lxMotionWatch = { on: false, samples: [], selector: null };
  let previous = null;
  const loop = (ts) => {
    const w = window.lxMotionWatch;
    if (w.on && previous !== null) {
      const el = document.querySelector(w.selector);
      const holder = el && el.closest('[data-lx-object-index]');
      const pos = el ? Number(el.getAttribute('data-lx-position')) : NaN;
      const i = holder ? Number(holder.getAttribute('data-lx-object-index')) : NaN;
      if (Number.isFinite(pos) && Number.isFinite(i)) w.samples.push({ ts: previous, i, pos });
    }
    previous = ts;
    requestAnimationFrame(loop);
  };
  requestAnimationFrame(loop);
})();`;

// In the page: the bare animation, one element moved across the same distance per 1800 ms,
// 18 times, anchored to its first frame, with the same attributes the watcher reads.
const BARE = `() => new Promise((done) => {
  const box = document.createElement('div');
  box.setAttribute('data-lx-object-index', '0');
  Object.assign(box.style, { position: 'fixed', left: '0', top: '30%', width: '100%', height: '160px', zIndex: 99 });
  const el = document.createElement('div');
  el.id = 'lx-bare';
  Object.assign(el.style, { position: 'absolute', width: '120px', height: '120px', background: '#56b8a8' });
  box.append(el);
  document.body.append(box);
  let anchor = null;
  const frame = (ts) => {
    if (anchor === null) anchor = ts;
    const t = ts - anchor;
    if (t >= 18 * ${TRAVEL}) { box.remove(); done(); return; }
    const i = Math.floor(t / ${TRAVEL});
    const pos = (t - i * ${TRAVEL}) / ${TRAVEL};
    box.setAttribute('data-lx-object-index', String(i));
    el.setAttribute('data-lx-position', pos.toFixed(4));
    el.style.transform = 'translateX(' + (100 + pos * 670) + 'px)';
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
})`;

/** Dropped frames (steps over 1.5 frame shares) and travel times from the painted samples. */
function table(samples) {
  const steps = samples.slice(1).map((s, k) => s.ts - samples[k].ts).sort((a, b) => a - b);
  const frameMs = steps[steps.length >> 1] || 16.67;
  const share = frameMs / TRAVEL;
  let dropped = 0;
  let frames = 0;
  const firstTs = new Map();
  for (let k = 0; k < samples.length; k += 1) {
    const s = samples[k];
    if (!firstTs.has(s.i)) firstTs.set(s.i, s.ts - s.pos * TRAVEL);
    const p = samples[k - 1];
    if (p && p.i === s.i) {
      frames += 1;
      if (s.pos - p.pos > share * 1.5) {
        dropped += 1;
        if (process.env.LX_MOTION_DEBUG) console.log(`  drop: object ${s.i} at ${p.pos.toFixed(3)} → ${s.pos.toFixed(3)} (${(s.ts - p.ts).toFixed(1)} ms)`);
      }
    }
  }
  // Travel time: from the moment object i was at position 0 (its first painted frame, less the
  // share it had already moved) to that of object i + 1.
  const starts = [...firstTs.entries()].sort((a, b) => a[0] - b[0]);
  const offs = [];
  for (let k = 0; k + 1 < starts.length; k += 1) {
    if (starts[k + 1][0] !== starts[k][0] + 1) continue;
    offs.push(Math.abs(starts[k + 1][1] - starts[k][1] - TRAVEL) / frameMs);
  }
  return { objects: starts.length, frames, dropped, frameMs, worst: offs.length ? Math.max(...offs) : NaN, within: offs.filter((o) => o <= 1).length, travels: offs.length };
}

function print(engine, rows) {
  console.log(`\n${engine}`);
  console.log('what                     objects  frames  dropped  frame ms  travel within 1 frame  worst travel off (frames)');
  for (const [name, t] of rows) {
    console.log(`${name.padEnd(24)} ${String(t.objects).padStart(7)}  ${String(t.frames).padStart(6)}  ${String(t.dropped).padStart(7)}  ${t.frameMs.toFixed(2).padStart(8)}  ${`${t.within}/${t.travels}`.padStart(21)}  ${t.worst.toFixed(2).padStart(25)}`);
  }
}

function verdict(engine, rows, strict) {
  const [, bare] = rows[0];
  const [, motion] = rows[1];
  const met = strict
    ? motion.dropped === 0 && motion.within === motion.travels
    : motion.dropped <= bare.dropped && motion.worst <= Math.max(1, bare.worst);
  console.log(`${engine}: dropped ${motion.dropped} (bare ${bare.dropped}), worst travel off ${motion.worst.toFixed(2)} frames (bare ${bare.worst.toFixed(2)}), dropped ratio ${((motion.dropped + 1) / (bare.dropped + 1)).toFixed(2)}: ${met ? 'target met' : 'TARGET MISSED'}`);
}

const STUDENT = { id: 'ogr-b', name: 'Ölçüm', grade: '6-7', gradeLevel: 6, baselineWpm: 140, targetWpm: 180, assignedModules: [], workedTextTitles: [], createdAt: '05.11.2026' };

async function measureAll(run) {
  const until = async (cond, limitMs = 120000) => {
    const end = Date.now() + limitMs;
    while (Date.now() < end) {
      if (await run(`return !!(${cond});`)) return;
      await new Promise((r) => setTimeout(r, 250));
    }
    throw new Error(`timed out waiting for ${cond}`);
  };
  const start = (sel) => run(`const w = window.lxMotionWatch; w.samples = []; w.selector = ${JSON.stringify(sel)}; w.on = true; return true;`);
  const take = async () => {
    await new Promise((r) => setTimeout(r, 150));
    return run(`const w = window.lxMotionWatch; w.on = false; return w.samples;`);
  };
  await start('#lx-bare');
  await run(`window.lxBareDone = false; (${BARE})().then(() => { window.lxBareDone = true; }); return true;`);
  await until('window.lxBareDone');
  const bare = await take();

  await run(`window.LXShell.setMod('motiondual'); return true;`);
  await until(`[...document.querySelectorAll('button')].some((x) => x.textContent === 'Başla')`);
  await run(`[...document.querySelectorAll('button')].find((x) => x.textContent === 'Başla').click(); return true;`);
  await until(`document.querySelector('.lx-motion-play')`, 60000);
  await start('.lx-motion-play [data-lx-object]');
  await until(`document.querySelector('.lx-motion-recall')`, 60000);
  const motion = await take();
  return [['bare animation', table(bare)], ['follow-and-remember', table(motion)]];
}

if (want === 'all' || want === 'chromium') {
  const server = await serve({ '/': documentPath() });
  const browser = await launch();
  try {
    const { page, context } = await openPage(browser, `${server.origin}/`, { init: WATCH });
    await page.route('**/lx-assets/**', (route) => route.fulfill({ status: 200, contentType: 'image/webp',
      body: readFileSync(resolve(repo, 'assets/pictures', new URL(route.request().url()).pathname.replace(/^\/lx-assets\//, ''))) }));
    await openStudent(page, STUDENT);
    const rows = await measureAll((body) => page.evaluate(`(async () => { ${body} })()`));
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
