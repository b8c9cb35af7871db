// Stimulus timing of the eye exercise, in Chromium and in the real host (WebKitGTK through
// WebKitWebDriver), each beside a bare animation page in the same engine in the same run.
//
// For every tempo a run of the jump path is watched: the timestamp of the display frame that
// draws each jump against the jump's beat (anchor + b · beat, the anchor being the frame of
// the first jump), and the time the metronome's click is to be heard (its scheduled audio
// time mapped to the page clock through the output's own timestamp) against the frame of its
// jump. The bare page jumps a box on the same beats, deciding per frame like the exercise
// (the frame nearest the beat), and is watched by the very same code: a wrapped
// requestAnimationFrame notes each frame's timestamp and a mutation observer notes the frame
// in which the watched element moves. Where the engine has no believable output timestamp
// (WebKitGTK), the click time rests on its latency figures and on its audio clock, read once
// a frame; that clock moves in buffer steps, so the figure there is only as good as that.
//   node bench/eye/timing.mjs [seconds per tempo, default 20] [engines: chromium,host]
import { writeFileSync, mkdtempSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { documentPath, launch, openPage, openStudent, serve } from '../../ui/e2e/browser/helpers.mjs';
import { startHost } from '../../ui/e2e/host/webdriver.mjs';

const SECONDS = Number(process.argv[2] ?? 20);
const ENGINES = (process.argv[3] ?? 'chromium,host').split(',');
const TEMPI = [60, 90, 120];

// Page side, the same in both engines (passed as source text).
function instrument() {
  if (window.__lxBench) return;
  window.__lxBench = true;
  const raf = window.requestAnimationFrame.bind(window);
  window.__frameTs = 0;
  window.__frames = [];
  // Pairings of the audio clock with the page clock, one a frame: some engines move
  // currentTime in buffer steps, and the freshest pairing of the last seconds is the truest.
  window.__pairs = [];
  const pair = () => {
    const c = window.__ctx;
    if (!c) return Infinity;
    const n = performance.now();
    window.__pairs.push({ at: n, offset: c.currentTime - n / 1000 });
    while (window.__pairs.length && n - window.__pairs[0].at > 5000) window.__pairs.shift();
    return n / 1000 + Math.max(...window.__pairs.map((p) => p.offset));
  };
  window.requestAnimationFrame = (cb) => raf((ts) => {
    if (ts !== window.__frameTs) { window.__frameTs = ts; window.__frames.push(ts); pair(); }
    cb(ts);
  });
  window.__jumps = [];
  window.__clicks = [];
  window.__watch = (selector) => {
    window.__jumps = [];
    window.__clicks = [];
    window.__frames = [];
    let last = '';
    const look = () => {
      const el = document.querySelector(selector);
      if (!el || el.style.visibility !== 'visible') return;
      const where = `${el.style.left}|${el.style.top}|${el.style.transform}|${el.textContent}`;
      if (where !== last) { last = where; window.__jumps.push(window.__frameTs); }
    };
    window.__observer?.disconnect();
    window.__observer = new MutationObserver(look);
    window.__observer.observe(document.documentElement, { attributes: true, childList: true, characterData: true, subtree: true });
  };
  const proto = window.AudioContext?.prototype;
  if (proto) {
    const make = proto.createOscillator;
    proto.createOscillator = function createOscillator() {
      window.__ctx = this;
      const osc = make.call(this);
      const start = osc.start.bind(osc);
      osc.start = (t) => {
        // When the output will play audio time t, on the page clock.
        const o = this.getOutputTimestamp?.();
        const now = performance.now();
        // The output's timestamp where it is believable (as the metronome decides), else its latencies.
        const delay = o && o.performanceTime > 0 ? o.performanceTime + (this.currentTime - o.contextTime) * 1000 - now : NaN;
        const stamped = delay >= -10 && delay <= 500;
        window.__stamp = stamped ? 'output timestamp' : 'latency figures';
        const heard = stamped
          ? o.performanceTime + (t - o.contextTime) * 1000
          : now + (t - Math.max(this.currentTime, pair()) + (this.outputLatency || 0) + (this.baseLatency || 0)) * 1000;
        window.__clicks.push({ heard, ahead: heard - now });
        start(t);
      };
      return osc;
    };
  }
}

// The bare animation: one box, a beat loop on display frames, the frame nearest each beat
// (median of the last frame intervals), nothing else on the page.
function bareRun(bpm, ms) {
  document.body.style.margin = '0';
  const el = document.createElement('div');
  el.id = 'lx-bare';
  Object.assign(el.style, { position: 'absolute', width: '96px', height: '96px', background: '#38bdf8', visibility: 'hidden' });
  document.body.appendChild(el);
  window.__watch('#lx-bare');
  return new Promise((done) => {
    const beat = 60000 / bpm;
    let anchor = NaN; let shown = -1; let prev = NaN; const deltas = []; let frame = 1000 / 60;
    const f = (ts) => {
      if (Number.isNaN(anchor)) anchor = ts;
      const d = ts - prev; prev = ts;
      if (d >= 2 && d <= 100) { deltas.push(d); if (deltas.length > 9) deltas.shift(); const s = [...deltas].sort((a, b) => a - b); frame = s[s.length >> 1]; }
      const e = ts - anchor;
      if (e >= ms) { done(); return; }
      const b = Math.floor((e + frame / 2) / beat);
      if (b > shown) { shown = b; el.style.left = (b % 2 ? 90 : 10) + '%'; el.style.top = '50%'; el.style.visibility = 'visible'; }
      requestAnimationFrame(f);
    };
    requestAnimationFrame(f);
  });
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); const m = s.length >> 1; return s.length === 0 ? NaN : s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };
const mean = (xs) => (xs.length ? xs.reduce((a, b) => a + b, 0) / xs.length : NaN);

function summarise({ jumps, clicks, frames }, bpm) {
  const beat = 60000 / bpm;
  const deltas = frames.slice(1).map((t, i) => t - frames[i]).filter((d) => d > 2 && d < 100);
  const frame = median(deltas);
  const anchor = jumps[0];
  const lags = jumps.map((ts, b) => ts - (anchor + b * beat));
  // Click b belongs to jump b; the first click cannot be scheduled ahead (its frame is the anchor).
  const offsets = clicks.slice(0, jumps.length).map((c, b) => c.heard - jumps[b]);
  return {
    frame,
    jumps: jumps.length,
    meanAbsLag: mean(lags.map(Math.abs)),
    meanLag: mean(lags),
    maxLag: Math.max(...lags),
    late: lags.filter((l) => l > frame + 0.5).length,
    clicks: clicks.length,
    firstClick: offsets.length ? offsets[0] : NaN,
    clickOffset: mean(offsets.slice(1).map(Math.abs)),
    maxClickOffset: offsets.length > 1 ? Math.max(...offsets.slice(1).map(Math.abs)) : NaN,
    ahead: mean(clicks.slice(1).map((c) => c.ahead)),
  };
}

const ROUTE = (bpm) => `
  sessionStorage.setItem('smart_daily_locked', '1');
  sessionStorage.setItem('smart_eye_ex', 'yatay');
  sessionStorage.setItem('smart_eye_task_mode', 'press');
  sessionStorage.setItem('smart_eye_bpm', '${bpm}');
  sessionStorage.setItem('smart_eye_duration', '${Math.max(90, Math.min(360, [90, 120, 180, 240, 360].find((d) => d >= SECONDS + 5) ?? 360))}');
  window.LXShell.setMod('home');
  // The home must be drawn in between, or the eye screen is not opened anew with these values.
  await new Promise((r) => setTimeout(r, 200));
  window.LXShell.setMod('eye');`;

async function chromium() {
  const dir = mkdtempSync(join(tmpdir(), 'okurova-eye-bench-'));
  writeFileSync(join(dir, 'bare.html'), '<!doctype html><meta charset="utf-8"><title>bare</title><body></body>');
  const server = await serve({ '/': documentPath(), '/bare': { file: join(dir, 'bare.html'), policy: false } });
  const browser = await launch();
  const out = [];
  try {
    for (const bpm of TEMPI) {
      const { page, context } = await openPage(browser, `${server.origin}/`, { init: instrument });
      await openStudent(page);
      await page.evaluate(`(async () => { ${ROUTE(bpm)} })()`);
      await page.evaluate(() => window.__watch('[data-lx-eye-target]'));
      await page.locator('.lx-eye-start').click();
      await page.locator('[data-lx-eye-target]').waitFor({ timeout: 10000 });
      await page.waitForTimeout(SECONDS * 1000);
      const app = await page.evaluate(() => ({ jumps: window.__jumps, clicks: window.__clicks, frames: window.__frames, stamp: window.__stamp }));
      await page.keyboard.press('Escape');
      await context.close();

      const bare = await openPage(browser, `${server.origin}/bare`, { init: instrument });
      await bare.page.evaluate(`(${bareRun})(${bpm}, ${SECONDS * 1000})`);
      const floor = await bare.page.evaluate(() => ({ jumps: window.__jumps, clicks: [], frames: window.__frames }));
      await bare.context.close();
      out.push({ bpm, app: summarise(app, bpm), bare: summarise(floor, bpm), stamp: app.stamp });
    }
  } finally {
    await browser.close();
    await server.close();
  }
  return out;
}

const STUDENT = `window.LXShell.openStudent({ id: 'ogr-bench', teacherId: null, teacherName: 'Okurova', name: 'Ece Tan', trainingWpmCap: null,
  workedTextTitles: [], grade: '6-7', gradeLevel: 6, baselineWpm: 140, targetWpm: 180, assignedModules: [],
  schemaVersion: 'lx_reading_center_v1', createdAt: '05.11.2026', createdAtIso: '2026-11-05T08:00:00.000Z' }, { sessions: [], level: null });`;
const READY = `return !!window.LXShell && window.LXShell.getState().storageReady && !document.getElementById('lx-boot');`;

async function realHost() {
  const host = await startHost();
  const out = [];
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  try {
    await host.waitFor(READY, { timeoutMs: 15000 });
    await host.run(`(${instrument})(); ${STUDENT}`);
    await host.run('return LXWindowMode.toggle();');
    await host.setRect({ width: 1280, height: 820 });
    const app = {};
    for (const bpm of TEMPI) {
      await host.run(ROUTE(bpm));
      await host.waitFor(`return !!document.querySelector('.lx-eye-start');`, { timeoutMs: 5000 });
      await host.run(`window.__watch('[data-lx-eye-target]');`);
      // A real click: the audio output may start only inside a user gesture.
      await host.click(await host.find('.lx-eye-start'));
      await host.waitFor(`const e = document.querySelector('[data-lx-eye-target]'); return !!e && e.style.visibility === 'visible';`, { timeoutMs: 10000 });
      await sleep(SECONDS * 1000);
      app[bpm] = await host.run('return { jumps: window.__jumps, clicks: window.__clicks, frames: window.__frames, audio: window.LXEyeMetronome.getState(), stamp: window.__stamp };');
      await host.run(`window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));`);
    }
    await host.go('about:blank');
    for (const bpm of TEMPI) {
      await host.go('about:blank');
      // Started here and waited for from outside: one driver request must not last the whole run.
      await host.run(`(${instrument})(); window.__bareDone = false; (${bareRun})(${bpm}, ${SECONDS * 1000}).then(() => { window.__bareDone = true; });`);
      await sleep(SECONDS * 1000);
      await host.waitFor('return window.__bareDone;', { timeoutMs: 10000, intervalMs: 200 });
      const floor = await host.run('return { jumps: window.__jumps, clicks: [], frames: window.__frames };');
      raw[`host-${bpm}`] = app[bpm];
      out.push({ bpm, app: summarise(app[bpm], bpm), bare: summarise(floor, bpm), audio: app[bpm].audio.audioState, stamp: app[bpm].stamp });
    }
  } finally {
    await host.quit();
  }
  return out;
}

const results = {};
const raw = {};
if (ENGINES.includes('chromium')) results.chromium = await chromium();
if (ENGINES.includes('host')) results.host = await realHost();

// LX_EYE_BENCH_DUMP=file keeps the raw jump, click and frame times of the host runs.
if (process.env.LX_EYE_BENCH_DUMP) writeFileSync(process.env.LX_EYE_BENCH_DUMP, JSON.stringify(raw));
const f = (v, d = 2) => (Number.isFinite(v) ? v.toFixed(d) : '—');
const names = { chromium: 'Chromium', host: 'real host (WebKitGTK)' };
const engines = Object.keys(results);
const col = 11;
console.log(`eye stimulus timing: yatay, ${SECONDS} s per tempo; times in ms; lag = frame of the jump − its beat`);
for (const [i, bpm] of TEMPI.entries()) {
  console.log('');
  console.log(`${bpm}/dk`.padEnd(28) + engines.map((e) => names[e].padEnd(col * 2)).join(''));
  console.log(''.padEnd(28) + engines.map(() => 'app'.padEnd(col) + 'bare'.padEnd(col)).join(''));
  const row = (label, get, d) => console.log(label.padEnd(28) + engines.map((e) => {
    const r = results[e][i];
    return f(get(r.app), d).padEnd(col) + (get(r.bare) === undefined ? '' : f(get(r.bare), d)).padEnd(col);
  }).join(''));
  row('frame interval (median)', (s) => s.frame);
  row('jumps', (s) => s.jumps, 0);
  row('mean |lag|', (s) => s.meanAbsLag);
  row('mean lag (signed)', (s) => s.meanLag);
  row('max lag', (s) => s.maxLag);
  row('late by more than a frame', (s) => s.late, 0);
  row('clicks scheduled', (s) => (s.clicks ? s.clicks : undefined), 0);
  row('click − jump, mean |offset|', (s) => (s.clicks ? s.clickOffset : undefined));
  row('click − jump, max |offset|', (s) => (s.clicks ? s.maxClickOffset : undefined));
  row('click scheduled ahead by', (s) => (s.clicks ? s.ahead : undefined), 1);
  row('first click (beat 0) late by', (s) => (s.clicks ? s.firstClick : undefined), 1);
  for (const e of engines) {
    const { app, bare } = results[e][i];
    const clicksOk = Number.isFinite(app.clickOffset) && app.clickOffset < 5;
    const ratio = (app.meanAbsLag + 0.01) / (bare.meanAbsLag + 0.01);
    const jumpsOk = e === 'chromium'
      ? app.late === 0 && app.meanAbsLag < app.frame / 2
      : app.late <= bare.late && app.meanAbsLag <= bare.meanAbsLag + 0.5;
    const rule = e === 'chromium' ? 'none late by more than a frame, mean |lag| under half a frame' : 'no worse than the bare page';
    console.log(`  ${names[e]}: jumps ${jumpsOk ? 'met' : 'MISSED'} (${rule}; mean |lag| app/bare ${f(ratio)}), clicks ${clicksOk ? 'met' : 'MISSED'} (mean |click − jump| under 5 ms; click times from the ${results[e][i].stamp ?? 'latency figures'})${results[e][i].audio && results[e][i].audio !== 'running' ? `, audio ${results[e][i].audio}` : ''}`);
  }
}
