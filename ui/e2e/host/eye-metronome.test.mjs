// The eye exercise inside the real host with its sound on: the start click (a real gesture)
// brings the Web Audio output of the web view to "running" through GStreamer and the
// desktop's sound server, and the metronome schedules one click per jump, a beat ahead. Leaving the run
// silences it and stores nothing. The run is watched for a few seconds, not to its end
// (the browser suite plays whole runs on a fake clock).
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { startHost } from './webdriver.mjs';

const shots = resolve(import.meta.dirname, '../../../build/test-results/screenshots');

const READY = `return !!window.LXShell && window.LXShell.getState().storageReady && !document.getElementById('lx-boot');`;

describe('eye metronome in the native host', () => {
  let host;
  before(async () => { host = await startHost(); });
  after(async () => { await host?.quit(); });

  it('reaches the running state on the start click and clicks on every beat', async () => {
    await host.waitFor(READY, { timeoutMs: 15000 });
    await host.run(`
      window.__lxTones = [];
      const proto = window.AudioContext.prototype;
      const make = proto.createOscillator;
      proto.createOscillator = function createOscillator() {
        const osc = make.call(this);
        const start = osc.start.bind(osc);
        const ctx = this;
        osc.start = (t) => { window.__lxTones.push({ at: t, now: ctx.currentTime }); start(t); };
        return osc;
      };
      window.LXShell.openStudent({ id: 'ogr-ses', teacherId: null, teacherName: 'Okurova', name: 'Ece Tan', trainingWpmCap: null,
        workedTextTitles: [], grade: '6-7', gradeLevel: 6, baselineWpm: 140, targetWpm: 180, assignedModules: [],
        schemaVersion: 'lx_reading_center_v1', createdAt: '05.11.2026', createdAtIso: '2026-11-05T08:00:00.000Z' }, { sessions: [], level: null });
      window.LXShell.setMod('eye');`);
    await host.waitFor(`return !!document.querySelector('.lx-eye-start');`, { timeoutMs: 5000 });
    const panel = await host.run(`return document.querySelector('.lx-eye-metronome').innerText;`);
    assert.match(panel, /Ses açık/);
    // The setup as the host draws it, in a window of each size.
    mkdirSync(shots, { recursive: true });
    await host.run('return LXWindowMode.toggle();');
    for (const [width, height] of [[1280, 820], [1024, 700]]) {
      await host.setRect({ width, height });
      await new Promise((r) => setTimeout(r, 400));
      writeFileSync(resolve(shots, `eye-host-setup-${width}x${height}.png`), Buffer.from(await host.screenshot(), 'base64'));
    }
    await host.click(await host.find('.lx-eye-start'));

    const state = await host.waitFor(`const s = window.LXEyeMetronome?.getState(); return s && s.audioState === 'running' ? s : null;`, { timeoutMs: 5000 });
    assert.deepEqual([state.enabled, state.supported, state.error], [true, true, '']);
    // Preview (3 s), then six seconds of the run.
    await host.waitFor(`return !!document.querySelector('[data-lx-eye-target]');`, { timeoutMs: 8000 });
    await new Promise((r) => setTimeout(r, 6000));
    const seen = await host.run(`
      const e = document.querySelector('[data-lx-eye-target]');
      return { tones: window.__lxTones.slice(), left: e.style.left, text: e.textContent, state: window.LXEyeMetronome.getState().audioState };`);
    assert.equal(seen.state, 'running');
    assert.ok(seen.text.length > 0 && /%$/.test(seen.left), JSON.stringify(seen));
    // At the free tempo (at most 240 a minute, at least 40) six seconds hold 4 to 25 beats.
    assert.ok(seen.tones.length >= 4 && seen.tones.length <= 26, `clicks scheduled: ${seen.tones.length}`);
    // The first click sounds at once (its jump is the run's first frame); every later one is
    // scheduled ahead on the audio clock, at most a beat ahead, on evenly spaced beat times.
    const [first, ...rest] = seen.tones;
    const clicks = JSON.stringify(seen.tones);
    // (The audio clock of the web view moves in steps of its buffer, so allow some tens of ms.)
    assert.ok(Math.abs(first.at - first.now) < 0.06, `first click: ${clicks}`);
    const gaps = rest.slice(1).map((t, i) => t.at - rest[i].at);
    const beat = gaps.reduce((a, b) => a + b, 0) / gaps.length;
    for (const t of rest) assert.ok(t.at > t.now && t.at - t.now < beat + 0.06, `clicks ahead: ${clicks}`);
    assert.ok(gaps.every((g) => Math.abs(g - beat) < 0.06), `even beats: ${gaps.map((g) => g.toFixed(3)).join(' ')}`);

    // Leaving the run: silence and no record.
    await host.run(`window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));`);
    await host.waitFor(`return !document.querySelector('[data-lx-eye-target]') && !!document.querySelector('.lx-eye-start');`);
    const count = await host.run('return window.__lxTones.length;');
    await new Promise((r) => setTimeout(r, 1500));
    const later = await host.run(`return { tones: window.__lxTones.length, sessions: window.LXShell.getState().allData['ogr-ses'].sessions.length };`);
    assert.deepEqual(later, { tones: count, sessions: 0 });
  });
});
