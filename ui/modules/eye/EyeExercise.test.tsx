import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { button, cleanup, click, draw } from '../reading/testKit';
import type { FrameClock } from '../reading/pacedRun';
import type { BeatSession, EyeMetronome, MetronomeState } from './metronome';
import { LXEyeExercise } from './EyeExercise';
import { SchulteModule } from './Schulte';
import { seeded } from './testRandom';

/** Display frames every 16 ms on demand; `pending` tells whether anything still waits for a frame. */
function frameClock() {
  let t = 1000;
  let next = 1;
  const waiting = new Map<number, (ts: number) => void>();
  const clock: FrameClock = {
    now: () => t,
    request: (cb) => { const h = next++; waiting.set(h, cb); return h; },
    cancel: (h) => { waiting.delete(h); },
  };
  return {
    clock,
    get pending() { return waiting.size; },
    run(ms: number) {
      const end = t + ms;
      // One act for the whole stretch: thousands of separate ones make a long stretch slow on a busy machine.
      act(() => {
        while (t + 16 <= end) {
          t += 16;
          const due = [...waiting.entries()];
          waiting.clear();
          for (const [, cb] of due) cb(t);
        }
      });
      t = end;
    },
  };
}

/** A metronome that only records what the screen asks of it. */
function recordingMetronome() {
  const calls: string[] = [];
  const state: MetronomeState = { enabled: true, volume: 0.35, supported: true, error: '', audioState: 'running' };
  const m: EyeMetronome = {
    version: 'visual_beat_sync_v1',
    eligible: (id) => ['yatay', 'dikey', 'capraz', 'raket', 'piramit', 'hex', 'sutun', 'zigzag'].includes(id),
    getState: () => state,
    subscribe: () => () => {},
    setEnabled: () => {}, setVolume: () => {}, test: async () => {},
    createSession(): BeatSession {
      return {
        prepare: async () => { calls.push('prepare'); return true; },
        begin: () => calls.push('begin'),
        beat: (i) => { calls.push(`beat ${i}`); return true; },
        silence: () => calls.push('silence'),
        stop: () => calls.push('stop'),
        dispose: () => calls.push('dispose'),
      };
    },
  };
  return { m, calls };
}

const space = () => act(() => { window.dispatchEvent(new KeyboardEvent('keydown', { key: ' ', code: 'Space', bubbles: true })); });

beforeEach(() => { vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] }); });
afterEach(() => { vi.useRealTimers(); cleanup(); });

describe('eye exercise screen', () => {
  it('a free press run: preview, beats with the metronome, presses, result, one save and home', () => {
    const f = frameClock();
    const { m, calls } = recordingMetronome();
    const setMod = vi.fn();
    const addSession = vi.fn();
    const d = draw(<LXEyeExercise setMod={setMod} addSession={addSession} clock={f.clock} random={seeded(5)} now={() => Date.UTC(2026, 10, 5, 9)} metronome={m} />);
    click(d.host, 'Hedefte boşluğa bas');
    click(d.host, 'Başla');
    expect(calls).toEqual(['stop', 'prepare']);
    expect(d.host.textContent).toContain('Bunda boşluğa bas');
    f.run(3100);
    const target = d.host.querySelector<HTMLElement>('[data-lx-eye-target]')!;
    expect(target.getAttribute('aria-label')).toBe('Görünen nesne');
    const press = d.host.querySelector('.lx-eye-target-symbol');
    expect(press).toBeNull();
    // One press in each of the first beats, 100 ms after it appears.
    let pressed = 0;
    for (let b = 0; b < 6; b += 1) { f.run(100); space(); pressed += 1; f.run(60000 / 90 - 100); }
    expect(calls.filter((c) => c.startsWith('beat')).slice(0, 6)).toEqual(['beat 0', 'beat 1', 'beat 2', 'beat 3', 'beat 4', 'beat 5']);
    f.run(120000);
    expect(d.host.textContent).toContain('Çalışmanı tamamladın');
    expect(d.host.textContent).toContain('Hedefte tepki');
    expect(d.host.textContent).not.toContain('Senin sayın');
    expect(calls).toContain('stop');
    expect(f.pending).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
    click(d.host, 'Kaydet');
    act(() => button(d.host, '✓ Kaydedildi').click());
    expect(addSession).toHaveBeenCalledTimes(1);
    const r = addSession.mock.calls[0][0];
    expect(r).toMatchObject({ module: 'Göz Egzersizi', eyeTaskMode: 'press', exId: 'yatay', bpm: 90, duration: 120, elapsedSeconds: 120, eyeSpeedRule: 'manual', rawPresses: pressed });
    expect(r.reactionHits + r.falseAlarms + r.backgroundPresses + r.duplicatePresses + r.lateResponses).toBe(pressed);
    expect(setMod).toHaveBeenCalledWith('home');
    d.unmount();
    expect(calls[calls.length - 1]).toBe('dispose');
  });

  it('leaving a run a second before its end saves nothing and leaves no frame, timer or sound behind', () => {
    const f = frameClock();
    const { m, calls } = recordingMetronome();
    const addSession = vi.fn();
    const d = draw(<LXEyeExercise setMod={vi.fn()} addSession={addSession} clock={f.clock} random={seeded(2)} metronome={m} />);
    click(d.host, 'Başla');
    f.run(3000 + 119000);
    expect(d.host.querySelector('[data-lx-eye-target]')).not.toBeNull();
    click(d.host, '← Geri');
    expect(d.host.textContent).toContain('Görevini seç');
    expect(f.pending).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
    expect(calls.slice(-1)).toEqual(['stop']);
    f.run(5000);
    expect(addSession).not.toHaveBeenCalled();
    // Leaving the screen in the middle of a run stops it as well.
    click(d.host, 'Başla');
    f.run(5000);
    d.unmount();
    expect(f.pending).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
    expect(calls.slice(-2)).toEqual(['stop', 'dispose']);
    expect(addSession).not.toHaveBeenCalled();
  });

  it('a programme step runs locked on its circle path without the metronome and stays after the save', () => {
    sessionStorage.setItem('smart_daily_locked', '1');
    sessionStorage.setItem('smart_eye_ex', 'daire');
    sessionStorage.setItem('smart_eye_task_mode', 'count');
    sessionStorage.setItem('smart_eye_bpm', '120');
    sessionStorage.setItem('smart_eye_duration', '90');
    sessionStorage.setItem('smart_eye_label', 'Göz Hazırlığı · Hedefi say');
    const f = frameClock();
    const { m, calls } = recordingMetronome();
    const setMod = vi.fn();
    const addSession = vi.fn();
    const d = draw(<LXEyeExercise setMod={setMod} addSession={addSession} clock={f.clock} random={seeded(9)} metronome={m} />);
    expect(d.host.querySelector('[data-lx-eye-locked]')?.textContent).toContain('Göz Hazırlığı · Hedefi say');
    expect(d.host.textContent).not.toContain('Görevini seç');
    expect(d.host.textContent).toContain('Bu göz hareketinde metronom kullanılmaz.');
    click(d.host, 'Başla');
    const countSymbol = d.host.querySelector('.lx-eye-target-symbol')?.textContent;
    f.run(3100);
    const target = d.host.querySelector<HTMLElement>('[data-lx-eye-target]')!;
    f.run(100);
    expect(target.style.transform).toMatch(/^translate\(-?\d+px, -?\d+px\)/);
    // The symbol changes every beat and never repeats an other symbol on consecutive beats.
    const seen: string[] = [];
    for (let b = 0; b < 60; b += 1) { seen.push(target.textContent ?? ''); f.run(500); }
    f.run(90000);
    expect(calls.some((c) => c.startsWith('beat') || c === 'prepare' || c === 'begin')).toBe(false);
    const input = d.host.querySelector<HTMLInputElement>('#lx-eye-guess')!;
    expect(button(d.host, 'Gönder').disabled).toBe(true);
    act(() => {
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      set.call(input, '12');
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    act(() => { input.form!.requestSubmit(); });
    expect(d.host.textContent).toContain('Senin sayın: 12');
    expect(() => button(d.host, 'Yeniden çalış')).toThrow();
    click(d.host, 'Kaydet');
    expect(addSession.mock.calls[0][0]).toMatchObject({ exId: 'daire', bpm: 120, duration: 90, eyeTaskMode: 'count', targetGuess: 12, eyeSpeedRule: 'main_reference_lead_v1', title: 'Göz Hazırlığı · Hedefi say · Hedefi say' });
    expect(setMod).not.toHaveBeenCalled();
    // Only the count target itself may come twice in a row (with its short gap).
    for (let i = 1; i < seen.length; i += 1) expect(seen[i] === seen[i - 1] && seen[i] !== countSymbol ? seen[i] : null).toBe(null);
    d.unmount();
  });
});

describe('number table screen', () => {
  it('a wrong first click starts the clock; a new table keeps the best time, another size clears it', () => {
    const f = frameClock();
    const addSession = vi.fn();
    const d = draw(<SchulteModule setMod={vi.fn()} addSession={addSession} clock={f.clock} random={seeded(4)} now={() => 1} />);
    const solve = (wrongFirst: boolean, stepMs: number) => {
      const cell = (v: number) => [...d.host.querySelectorAll<HTMLButtonElement>('.lx-schulte-cell')].find((b) => b.textContent === String(v))!;
      if (wrongFirst) act(() => cell(2).click());
      for (let v = 1; v <= 9; v += 1) { f.run(stepMs); act(() => cell(v).click()); }
    };
    click(d.host, '3×3');
    expect(d.host.querySelector('[role="grid"]')?.getAttribute('aria-label')).toBe('3×3 sayı tablosu');
    solve(true, 1000);
    expect(d.host.textContent).toContain('Tabloyu tamamladın');
    expect(d.host.textContent).toContain('0:09.0');
    expect(d.host.textContent).toContain('9.0s');
    click(d.host, 'Kaydet');
    click(d.host, '✓ Kaydedildi');
    expect(addSession).toHaveBeenCalledTimes(1);
    expect(addSession.mock.calls[0][0]).toMatchObject({ title: '3×3 Schulte', wrongCount: 1, duration: 9, size: 3, eyeAccuracy: 93, attentionScore: 93 });
    click(d.host, 'Yeni tablo');
    solve(false, 2000);
    expect(d.host.textContent).toContain('0:16.0');
    expect(d.host.textContent).toContain('Bu boyutta en iyi9.0s');
    click(d.host, 'Kaydet');
    expect(addSession).toHaveBeenCalledTimes(2);
    click(d.host, 'Boyut seç');
    click(d.host, '4×4');
    expect(f.pending).toBe(0);
    const cell = (v: number) => [...d.host.querySelectorAll<HTMLButtonElement>('.lx-schulte-cell')].find((b) => b.textContent === String(v))!;
    for (let v = 1; v <= 16; v += 1) { f.run(1000); act(() => cell(v).click()); }
    expect(d.host.textContent).toContain('Bu boyutta en iyi15.0s');
    d.unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});
