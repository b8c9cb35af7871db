import { describe, expect, it } from 'vitest';
import type { FrameClock } from '../reading/pacedRun';
import { beatForFrame, createFrameInterval, dueInFrame, lastBeatOf } from './beatTiming';
import { startEyeRun } from './eyeRun';
import type { BeatSession } from './metronome';
import { seeded } from './testRandom';

describe('frame interval estimate', () => {
  it.each([
    ['60 Hz', [0, 16.667, 33.333, 50, 66.667, 83.333], 16.667],
    ['16 and 17 ms frames', [0, 16, 33, 49, 66, 82, 99, 115, 132], 16.5],
    ['a stall of 400 ms is not an interval', [0, 16.7, 33.4, 433.4, 450.1, 466.8], 16.7],
    ['one dropped frame does not move it', [0, 16.7, 33.4, 50.1, 83.5, 100.2, 116.9], 16.7],
    ['two callbacks in one frame are not an interval', [0, 16.7, 16.7, 33.4, 50.1], 16.7],
  ])('%s', (_name, stamps, want) => {
    const f = createFrameInterval();
    let est = f.ms;
    for (const ts of stamps) est = f.push(ts);
    expect(est).toBeCloseTo(want, 1);
    expect(f.ms).toBe(est);
  });

  it('starts at a 60 Hz frame and follows a display that runs at another rate', () => {
    const f = createFrameInterval();
    expect(f.ms).toBeCloseTo(16.667, 2);
    for (let i = 0; i < 20; i += 1) f.push(i * 16.667);
    for (let i = 1; i <= 6; i += 1) f.push(19 * 16.667 + i * 33.333);
    expect(f.ms).toBeCloseTo(33.333, 2);
  });
});

describe('the frame a beat is drawn in', () => {
  it.each([
    // elapsed, frame, beat, last beat, beat shown
    [0, 16.667, 1000, 10, 0],
    [991.6, 16.667, 1000, 10, 0], // the beat is nearer the next frame
    [991.7, 16.667, 1000, 10, 1], // nearer this one: drawn up to half a frame early
    [999.9, 16.667, 1000, 10, 1], // a timestamp rounded just below the beat still shows it
    [1008.3, 16.667, 1000, 10, 1],
    [1500, 16.667, 500, 10, 3],
    [10995, 16.667, 1000, 10, 10], // never a beat beyond the last one
    [25000, 16.667, 1000, 10, 10],
  ])('at %f ms (frame %f, beat %f, last %i) shows beat %i', (elapsed, frame, beat, last, want) => {
    expect(beatForFrame(elapsed, frame, beat, last)).toBe(want);
  });

  it('puts a hiding in the nearest frame, and counts the beats of a run', () => {
    expect([dueInFrame(680, 671, 16.667), dueInFrame(680, 672, 16.667), dueInFrame(680, 680, 16)]).toEqual([false, true, true]);
    expect([lastBeatOf(120, 90), lastBeatOf(90, 95), lastBeatOf(120, 60), lastBeatOf(90, 40)]).toEqual([179, 142, 119, 59]);
  });
});

/**
 * Display frames at a fixed phase: the first at `first`, then every `frameMs`, each timestamp
 * rounded down to `grainMs` (as engines round them), with an optional jitter pattern and a
 * stall (no frames from `stall[0]` to `stall[1]`). `after` looks at the page after each frame.
 */
function frames(first: number, frameMs: number, { grainMs = 0.1, jitter = [0] as number[], stall = [0, 0], after = (_ts: number) => {} } = {}) {
  let i = 0;
  let cb: ((ts: number) => void) | null = null;
  let nowTs = first;
  const clock: FrameClock = { now: () => nowTs, request: (f) => { cb = f; return 1; }, cancel: () => { cb = null; } };
  return {
    clock,
    run(untilMs: number) {
      while (cb && nowTs < untilMs) {
        const raw = first + i * frameMs + jitter[i % jitter.length];
        i += 1;
        if (raw >= stall[0] && raw < stall[1]) continue;
        nowTs = Math.floor(raw / grainMs) * grainMs;
        const f = cb;
        cb = null;
        f(nowTs);
        after(nowTs);
      }
    },
  };
}

function beatLog() {
  const handed: { index: number; at: number; when: number }[] = [];
  let now = () => 0;
  const session: BeatSession = {
    prepare: async () => true, begin: () => {}, silence: () => {}, stop: () => {}, dispose: () => {},
    beat: (index, at) => { handed.push({ index, at: at ?? Number.NaN, when: now() }); return true; },
  };
  return { session, handed, setNow: (f: () => number) => { now = f; } };
}

function run(frameMs: number, bpm: number, seconds: number, opts: Parameters<typeof frames>[2] = {}) {
  const target = document.createElement('div');
  const hides: number[] = [];
  let was = '';
  const f = frames(1000, frameMs, {
    ...opts,
    after: (ts) => { const v = target.style.visibility; if (v !== was && v === 'hidden') hides.push(ts); was = v; },
  });
  const beats = beatLog();
  beats.setNow(f.clock.now);
  const drawn: { beat: number; ts: number; planned: number }[] = [];
  let finished = false;
  const plan = Array.from({ length: lastBeatOf(seconds, bpm) + 1 }, () => 'other' as const);
  const eye = startEyeRun({
    mode: 'press', exId: 'yatay', bpm, durationSeconds: seconds, plan, stage: document.createElement('div'), target, clock: f.clock,
    random: seeded(3), symbols: { count: 'A', press: 'B', others: ['C', 'D', 'E'] }, beats: beats.session,
    onBeatDrawn: (beat, ts, planned) => drawn.push({ beat, ts, planned }),
    onFinish: () => { finished = true; },
    setInterval: () => 0, clearInterval: () => {},
  });
  f.run(1000 + seconds * 1000 + 100);
  return { drawn, hides, handed: beats.handed, finished, eye };
}

describe('beats of a run on display frames', () => {
  it.each([
    ['Chromium-like 60 Hz frames, the beat a whole number of frames', 1000 / 60, 90, {}],
    ['the same with timestamps rounded to 1 ms', 1000 / 60, 120, { grainMs: 1 }],
    ['WebKitGTK-like frames of 16 and 17 ms', 16.35, 95, { grainMs: 1, jitter: [0, 0.4, -0.3, 0.2] }],
    ['a 75 Hz display', 1000 / 75, 60, {}],
  ])('%s: every jump in the frame nearest its beat, the click handed a beat ahead', (_name, frameMs, bpm, opts) => {
    const seconds = 30;
    const r = run(frameMs, bpm, seconds, opts);
    const beatMs = 60000 / bpm;
    expect(r.finished).toBe(true);
    expect(r.drawn.map((d) => d.beat)).toEqual(Array.from({ length: lastBeatOf(seconds, bpm) + 1 }, (_, i) => i));
    const anchor = r.drawn[0].ts;
    let sum = 0;
    for (const d of r.drawn) {
      expect(d.planned).toBeCloseTo(anchor + d.beat * beatMs, 6);
      const lag = d.ts - d.planned;
      // Nearest frame: never more than half a frame off (plus the rounding and jitter).
      expect(Math.abs(lag)).toBeLessThanOrEqual(frameMs / 2 + 1.1);
      sum += Math.abs(lag);
    }
    expect(sum / r.drawn.length).toBeLessThan(frameMs / 2);
    // Each symbol is hidden in the frame nearest its hiding time (0.68 of a beat).
    expect(r.hides.length).toBeGreaterThanOrEqual(r.drawn.length - 1);
    for (const [i, ts] of r.hides.entries()) {
      expect(Math.abs(ts - (anchor + i * beatMs + 0.68 * beatMs))).toBeLessThanOrEqual(frameMs / 2 + 1.1);
    }
    // The metronome gets beat 0 in its own frame, then every later beat about a beat before it is due, in rising order.
    expect(r.handed.map((h) => h.index)).toEqual(r.drawn.map((d) => d.beat));
    expect(r.handed[0]).toMatchObject({ index: 0, at: anchor, when: anchor });
    for (const h of r.handed.slice(1)) {
      expect(h.at).toBeCloseTo(anchor + h.index * beatMs, 6);
      expect(h.at - h.when).toBeGreaterThan(beatMs - frameMs);
      expect(h.at - h.when).toBeLessThanOrEqual(beatMs + frameMs);
    }
  });

  it('after a stall the missed beats are skipped: the due beat is drawn at once and no beat index falls back', () => {
    // 60 a minute; no frames from 4.5 s to 8.7 s of the page clock (the run began at 1 s).
    const r = run(1000 / 60, 60, 12, { stall: [4500, 8700] });
    const shown = r.drawn.map((d) => d.beat);
    expect(shown.slice(0, 5)).toEqual([0, 1, 2, 3, 7]);
    expect(r.drawn[4].ts - r.drawn[4].planned).toBeGreaterThan(600);
    expect(r.handed.map((h) => h.index).slice(0, 6)).toEqual([0, 1, 2, 3, 4, 7]);
    expect(r.finished).toBe(true);
  });
});
