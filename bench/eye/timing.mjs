// Stimulus timing of the eye exercise in Chromium: for each tempo, how late each jump lands
// on a display frame after its beat (frame timestamps against anchor + b · beat), and how far
// the metronome's scheduled click lies from the frame of its jump (audio clock mapped to the
// page clock). A bare animation page that jumps a box on the same beats is measured the same
// way in the same browser, as the floor. The real host is not measured here yet.
//   node bench/eye/timing.mjs [seconds per tempo, default 20]
import { writeFileSync, mkdtempSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { documentPath, launch, openPage, openStudent, serve } from '../../ui/e2e/browser/helpers.mjs';

const SECONDS = Number(process.argv[2] ?? 20);
const TEMPI = [60, 90, 120];

// Records the timestamp of the frame being run and every jump of the watched element.
function instrument() {
  const raf = window.requestAnimationFrame.bind(window);
  window.__frameTs = 0;
  window.requestAnimationFrame = (cb) => raf((ts) => { window.__frameTs = ts; cb(ts); });
  window.__jumps = [];
  window.__clicks = [];
  // Watches the element from the start: the eye target is found by its marker when it appears.
  window.__watch = (selector) => {
    let last = '';
    const look = () => {
      const el = document.querySelector(selector);
      if (!el || el.style.visibility !== 'visible') return;
      const where = `${el.style.left}|${el.style.top}|${el.style.transform}|${el.textContent}`;
      if (where !== last) { last = where; window.__jumps.push(window.__frameTs); }
    };
    new MutationObserver(look).observe(document.documentElement, { attributes: true, childList: true, characterData: true, subtree: true });
  };
  const proto = window.AudioContext?.prototype;
  if (proto) {
    const make = proto.createOscillator;
    proto.createOscillator = function createOscillator() {
      const osc = make.call(this);
      const start = osc.start.bind(osc);
      osc.start = (t) => {
        const o = this.getOutputTimestamp?.();
        const perf = o && o.performanceTime ? o.performanceTime + (t - o.contextTime) * 1000 : performance.now();
        window.__clicks.push(perf);
        start(t);
      };
      return osc;
    };
  }
}

const BARE = `<!doctype html><meta charset="utf-8"><body style="margin:0"><div id="b" style="position:absolute;width:96px;height:96px;background:#38bdf8;visibility:hidden"></div>
<script>
window.__runBare = (bpm, ms) => new Promise((done) => {
  const el = document.getElementById('b'); const beat = 60000 / bpm; let anchor = NaN; let shown = -1;
  const f = (ts) => { if (Number.isNaN(anchor)) anchor = ts; const e = ts - anchor; if (e >= ms) { done(); return; }
    const b = Math.floor(e / beat); if (b !== shown) { shown = b; el.style.left = (b % 2 ? 90 : 10) + '%'; el.style.top = '50%'; el.style.visibility = 'visible'; }
    requestAnimationFrame(f); };
  requestAnimationFrame(f);
});
</script>`;

function summarise(jumps, clicks, bpm) {
  const beat = 60000 / bpm;
  const anchor = jumps[0];
  const lags = jumps.map((ts, b) => ts - (anchor + b * beat));
  const frame = 1000 / 60;
  const offsets = clicks.slice(0, jumps.length).map((c, b) => Math.abs(c - jumps[b]));
  return {
    jumps: jumps.length,
    meanLag: lags.reduce((a, b) => a + b, 0) / lags.length,
    maxLag: Math.max(...lags),
    lateOverFrame: lags.filter((l) => l > frame + 0.5).length,
    clickOffset: offsets.length ? offsets.reduce((a, b) => a + b, 0) / offsets.length : NaN,
    maxClickOffset: offsets.length ? Math.max(...offsets) : NaN,
  };
}

const dir = mkdtempSync(join(tmpdir(), 'okurova-eye-bench-'));
writeFileSync(join(dir, 'bare.html'), BARE);
const server = await serve({ '/': documentPath(), '/bare': { file: join(dir, 'bare.html'), policy: false } });
const browser = await launch();
const rows = [];
for (const bpm of TEMPI) {
  const { page, context } = await openPage(browser, `${server.origin}/`, { init: instrument });
  await openStudent(page);
  await page.evaluate((b) => {
    sessionStorage.setItem('smart_daily_locked', '1');
    sessionStorage.setItem('smart_eye_ex', 'yatay');
    sessionStorage.setItem('smart_eye_task_mode', 'press');
    sessionStorage.setItem('smart_eye_bpm', String(b));
    sessionStorage.setItem('smart_eye_duration', '120');
    window.LXShell.setMod('eye');
  }, bpm);
  await page.evaluate(() => window.__watch('[data-lx-eye-target]'));
  await page.locator('.lx-eye-start').click();
  await page.locator('[data-lx-eye-target]').waitFor({ timeout: 10000 });
  await page.waitForTimeout(SECONDS * 1000);
  const app = await page.evaluate(() => ({ jumps: window.__jumps, clicks: window.__clicks }));
  await page.keyboard.press('Escape');
  await context.close();

  const bare = await openPage(browser, `${server.origin}/bare`, { init: instrument });
  await bare.page.evaluate(() => window.__watch('#b'));
  await bare.page.evaluate(([b, ms]) => window.__runBare(b, ms), [bpm, SECONDS * 1000]);
  const floor = await bare.page.evaluate(() => window.__jumps);
  await bare.context.close();
  rows.push({ bpm, app: summarise(app.jumps, app.clicks, bpm), bare: summarise(floor, [], bpm) });
}
await browser.close();
await server.close();

const f = (v) => (Number.isFinite(v) ? v.toFixed(2) : '—');
console.log(`eye stimulus timing, Chromium, ${SECONDS} s per tempo (ms; frame = 16.67)`);
console.log('bpm  jumps  mean lag  max lag  >1 frame late | bare: mean lag  max lag | click offset mean  max | ratio mean lag app/bare');
for (const r of rows) {
  console.log(`${String(r.bpm).padEnd(4)} ${String(r.app.jumps).padEnd(6)} ${f(r.app.meanLag).padStart(8)} ${f(r.app.maxLag).padStart(8)} ${String(r.app.lateOverFrame).padStart(13)} | ${f(r.bare.meanLag).padStart(14)} ${f(r.bare.maxLag).padStart(8)} | ${f(r.app.clickOffset).padStart(17)} ${f(r.app.maxClickOffset).padStart(4)} | ${f((r.app.meanLag + 0.001) / (r.bare.meanLag + 0.001))}`);
  const ok = r.app.lateOverFrame === 0 && r.app.meanLag < 1000 / 120 && (!Number.isFinite(r.app.clickOffset) || r.app.clickOffset < 5);
  console.log(`     target (none late by more than a frame, mean lag under half a frame, click offset under 5 ms): ${ok ? 'met' : 'MISSED'}`);
}
