// Word-recognition exposure accuracy, timed with display-frame timestamps: for each level
// (1000 … 40 ms) the time a flashed word was on screen (first frame drawn to first frame
// hidden) against the level, in Chromium and in the real host. In the same page and run a
// bare animation (one element shown from its first frame to the first frame at or after
// the level's time) gives the engine's own floor.
//   node bench/reading/exposure.mjs [SAMPLES] [ENGINE]     ENGINE: chromium | host | all (default)
import { launch, openPage, serve, documentPath } from '../../ui/e2e/browser/helpers.mjs';

const samples = Number(process.argv[2] ?? 5);
const engines = !process.argv[3] || process.argv[3] === 'all' ? ['chromium', 'host'] : [process.argv[3]];
const LEVELS = [1000, 700, 500, 350, 200, 120, 70, 40];
const BADGES = ['⭐', '⭐⭐', '⭐⭐⭐', '🔥', '🔥🔥', '⚡', '⚡⚡', '🏆'];

const STUDENT = {
  id: 'ogr-bench', teacherId: null, teacherName: 'Okurova', name: 'Ölçüm Öğrencisi', trainingWpmCap: null, workedTextTitles: [],
  grade: '6-7', gradeLevel: 6, baselineWpm: 140, targetWpm: 180, assignedModules: [], schemaVersion: 'lx_reading_center_v1',
  createdAt: '05.01.2026', createdAtIso: '2026-01-05T09:00:00.000Z',
};

// In the page: a frame loop that runs first in every frame and notes what the previous
// frame painted (a change seen in frame k was on screen from frame k-1 on).
const PAGE_SCRIPT = String.raw`
window.lxBench = window.lxBench || (() => {
  const state = { flashes: [], frames: [], open: null, previous: null };
  const loop = (ts) => {
    const el = document.querySelector('[data-lx-stimulus], [data-lx-bare]');
    if (state.previous !== null) {
      if (el && !state.open) { state.open = { kind: el.hasAttribute('data-lx-bare') ? 'bare' : 'app', text: el.textContent, shownAt: state.previous }; }
      else if (!el && state.open) { state.open.hiddenAt = state.previous; state.flashes.push(state.open); state.open = null; }
    }
    state.previous = ts;
    state.frames.push(ts);
    requestAnimationFrame(loop);
  };
  requestAnimationFrame(loop);
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const until = async (test, ms = 20000) => { const end = performance.now() + ms; for (;;) { const v = test(); if (v) return v; if (performance.now() > end) throw new Error('timed out'); await sleep(10); } };
  const buttonByText = (text) => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === text);
  return {
    state,
    // The bare animation: shown in its first frame, hidden in the first frame at or after ms.
    async bare(ms) {
      const el = document.createElement('div');
      el.setAttribute('data-lx-bare', '');
      el.style.cssText = 'position:fixed;left:45%;top:45%;font:700 44px sans-serif';
      await new Promise((done) => {
        let anchor = null;
        const step = (ts) => {
          if (anchor === null) { anchor = ts; el.textContent = 'kelime'; document.body.appendChild(el); }
          if (ts - anchor >= ms) { el.remove(); done(); return; }
          requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      });
      await sleep(150);
    },
    // Rounds of the real exercise at one level; wrong, right, wrong … keeps the level.
    async app(levelIndex, badge, ms, rounds) {
      window.LXShell.setMod('home');
      await sleep(100);
      window.LXShell.setMod('tacho');
      await until(() => buttonByText(badge + ' ' + ms + 'ms')).then((b) => b.click());
      await sleep(50);
      buttonByText('Başla').click();
      for (let r = 0; r < rounds; r += 1) {
        const before = state.flashes.length;
        await until(() => state.flashes.length > before && document.querySelector('.lx-tacho-option:not([disabled])'));
        const target = state.flashes[state.flashes.length - 1].text;
        const options = [...document.querySelectorAll('.lx-tacho-option')];
        const right = options.find((o) => o.textContent.slice(1) === target);
        const wrong = options.find((o) => o !== right) ?? right;
        (r % 2 === 1 ? right : wrong).click();
      }
      await until(() => state.flashes.length > 0 && document.querySelector('.lx-feedback'));
      window.LXShell.setMod('home');
    },
  };
})();
`;

function summarise(engine, flashes, frames) {
  const intervals = frames.slice(1).map((t, i) => t - frames[i]).sort((a, b) => a - b);
  const frameMs = intervals[intervals.length >> 1];
  console.log(`== ${engine}: median display frame ${frameMs.toFixed(2)} ms`);
  console.log('level ms | exercise: median  min  max  mean|err|  worst (frames) | bare page: median  min  max  mean|err|  worst (frames)');
  let met = true;
  let noWorse = true;
  for (const level of LEVELS) {
    const stats = (kind) => {
      const ms = flashes.filter((f) => f.kind === kind && f.level === level).map((f) => f.hiddenAt - f.shownAt).sort((a, b) => a - b);
      const errors = ms.map((x) => Math.abs(x - level));
      const worst = errors.reduce((w, x) => Math.max(w, x), 0);
      const mean = errors.reduce((a, x) => a + x, 0) / Math.max(1, errors.length);
      const beyond = errors.filter((e) => e > frameMs * 1.05).length;
      const f1 = (x) => x.toFixed(1);
      return { ms, worst, mean, beyond, text: ms.length ? `${f1(ms[ms.length >> 1])} ${f1(ms[0])} ${f1(ms[ms.length - 1])}  ${f1(mean)}  ${(worst / frameMs).toFixed(2)}` : 'none' };
    };
    const a = stats('app');
    const b = stats('bare');
    if (a.ms.length === 0 || a.beyond > 0) met = false;
    // The same engine in the same run: no more exposures off by over a frame, no larger mean error (1 ms of slack).
    if (a.beyond > b.beyond || a.mean > b.mean + 1) noWorse = false;
    console.log(`${String(level).padStart(8)} | ${a.text.padEnd(46)} | ${b.text}`);
  }
  const late = intervals.filter((x) => x > frameMs * 1.5).length;
  console.log(`late display frames (over 1.5 frames apart) during the run: ${late} of ${intervals.length}`);
  console.log(`every exposure within one frame of its level: ${met ? 'yes' : 'NO'}; no worse than the bare page: ${noWorse ? 'yes' : 'NO'}`);
}

async function measure(engine, run) {
  await run(`${PAGE_SCRIPT}; return true;`);
  const flashes = [];
  for (const [i, level] of LEVELS.entries()) {
    await run(`await window.lxBench.app(${i}, ${JSON.stringify(BADGES[i])}, ${level}, ${samples}); return true;`);
    const app = await run('const f = window.lxBench.state.flashes.splice(0); return f;');
    for (const f of app) flashes.push({ ...f, level });
    for (let k = 0; k < samples; k += 1) await run(`await window.lxBench.bare(${level}); return true;`);
    const bare = await run('return window.lxBench.state.flashes.splice(0);');
    for (const f of bare) flashes.push({ ...f, level });
  }
  const frames = await run('return window.lxBench.state.frames;');
  summarise(engine, flashes, frames);
}

if (engines.includes('chromium')) {
  const server = await serve({ '/': documentPath() });
  const browser = await launch();
  try {
    const { page, context } = await openPage(browser, `${server.origin}/`);
    await page.setViewportSize({ width: 1280, height: 820 });
    await page.waitForSelector('.lx-shell[data-lx-ready="true"]');
    await page.evaluate((s) => window.LXShell.openStudent(s, { sessions: [], level: null }), STUDENT);
    await measure('Chromium', (body) => page.evaluate(`(async () => { ${body} })()`));
    await context.close();
  } finally {
    await browser.close();
    await server.close();
  }
}

if (engines.includes('host')) {
  const { startHost } = await import('../../ui/e2e/host/webdriver.mjs');
  const host = await startHost();
  try {
    await host.waitFor('return !!(window.LXShell && document.querySelector(\'.lx-shell[data-lx-ready="true"]\'));', { timeoutMs: 20000 });
    await host.run('window.LXShell.openStudent(args[0], { sessions: [], level: null }); return true;', STUDENT);
    await measure('real host (WebKitGTK)', (body) => host.run(body));
  } finally {
    await host.quit();
  }
}
