// One running eye exercise: the beat loop on display frames, the symbol placed every frame
// straight in the page (no screen rebuild), the press classification and the end of the run.
import { startFrameRun, type FrameClock, type FrameRun } from '../reading/pacedRun';
import type { BeatSession } from './metronome';
import { beatForFrame, createFrameInterval, dueInFrame, lastBeatOf } from './beatTiming';
import {
  classifyEyeResponse, emptyEyeStats, eyeMovement, isContinuousPath, tallyEyeResponse,
  type EyeResponse, type EyeRunStats, type StimulusKind, type StimulusRecord,
} from './eyeRules';

export interface EyeSymbols { count: string; press: string; others: readonly string[] }

export interface EyeRunOptions {
  mode: 'count' | 'press' | 'dual';
  exId: string;
  bpm: number;
  durationSeconds: number;
  plan: readonly StimulusKind[];
  symbols: EyeSymbols;
  stage: HTMLElement;
  target: HTMLElement;
  clock: FrameClock;
  random: () => number;
  /** The metronome's beat session; null on paths that have no beat sound. */
  beats: BeatSession | null;
  /** Every whole second of the run (and once at its start). */
  onProgress?(elapsedMs: number): void;
  onFinish(elapsedMs: number, stats: EyeRunStats): void;
  /** Each new beat as drawn: its index, the frame time and the planned time of the beat. */
  onBeatDrawn?(beat: number, frameTs: number, plannedTs: number): void;
  setInterval?: (fn: () => void, ms: number) => unknown;
  clearInterval?: (handle: unknown) => void;
}

export interface EyeRun {
  /** A press (space bar or the symbol) at time `now` of the run's clock. */
  press(now: number): EyeResponse;
  /** Ends the run without a result. */
  stop(): void;
  readonly stats: EyeRunStats;
}

export function startEyeRun(o: EyeRunOptions): EyeRun {
  const beatMs = 60000 / o.bpm;
  const totalMs = o.durationSeconds * 1000;
  const movement = eyeMovement(o.exId);
  const continuous = isContinuousPath(movement.id);
  const snapped = movement.id === 'daire';
  const stats = emptyEyeStats();
  const setIv = o.setInterval ?? ((fn, ms) => setInterval(fn, ms));
  const clearIv = o.clearInterval ?? ((h) => clearInterval(h as ReturnType<typeof setInterval>));
  const style = o.target.style;
  const lastBeat = lastBeatOf(o.durationSeconds, o.bpm);
  const interval = createFrameInterval();

  let anchor = Number.NaN;
  let beat = -1;
  // Highest beat index handed to the metronome.
  let handed = -1;
  let current: StimulusRecord | null = null;
  let previous: StimulusRecord | null = null;
  let hideAt = Number.POSITIVE_INFINITY;
  let lastSymbol = '';
  let lastSecond = -1;
  let over = false;
  let stageW = o.stage.clientWidth;
  let stageH = o.stage.clientHeight;

  // The circle is placed in whole device pixels, so the stage size is followed during the run.
  let observer: ResizeObserver | null = null;
  const measure = () => { stageW = o.stage.clientWidth; stageH = o.stage.clientHeight; };
  if (snapped) {
    if (typeof ResizeObserver !== 'undefined') { observer = new ResizeObserver(measure); observer.observe(o.stage); }
    else globalThis.addEventListener?.('resize', measure);
    style.left = '0px';
    style.top = '0px';
  }

  const otherSymbol = () => {
    const pool = continuous ? o.symbols.others.filter((s) => s !== lastSymbol) : o.symbols.others;
    const list = pool.length > 0 ? pool : o.symbols.others;
    return list[Math.min(list.length - 1, Math.max(0, Math.floor(o.random() * list.length)))];
  };

  const place = (p: number, b: number) => {
    const { x, y } = movement.pos(p, b);
    if (snapped) {
      const dpr = globalThis.devicePixelRatio || 1;
      const px = Math.round(stageW * (x / 100) * dpr) / dpr;
      const py = Math.round(stageH * (y / 100) * dpr) / dpr;
      style.transform = `translate(${px}px, ${py}px) translate(-50%, -50%)`;
    } else {
      style.left = `${x}%`;
      style.top = `${y}%`;
    }
  };

  const newBeat = (b: number, ts: number) => {
    beat = b;
    // Only the first beat (and a beat after a stall) is not already scheduled: it sounds now.
    if (b > handed) { handed = b; o.beats?.beat(b, anchor + b * beatMs); }
    const kind: StimulusKind = o.plan[b] ?? 'other';
    const symbol = kind === 'count' ? o.symbols.count : kind === 'press' ? o.symbols.press : otherSymbol();
    if (kind === 'count') stats.count += 1;
    else if (kind === 'press') stats.shown += 1;
    previous = current;
    current = { kind, visible: true, responded: false, inputHandled: false, at: ts };
    if (o.target.textContent !== symbol) o.target.textContent = symbol;
    lastSymbol = symbol;
    style.visibility = 'visible';
    const start = b * beatMs;
    if (continuous) {
      // Two count targets in a row get a short gap, or the second could not be counted.
      hideAt = kind === 'count' && o.plan[b + 1] === 'count' ? start + beatMs - Math.min(80, 0.2 * beatMs) : Number.POSITIVE_INFINITY;
    } else {
      hideAt = start + Math.min(0.68 * beatMs, 1100);
    }
    o.onBeatDrawn?.(b, ts, anchor + start);
  };

  const finish = (elapsedMs: number) => {
    if (over) return;
    over = true;
    cleanUp();
    o.onFinish(elapsedMs, stats);
  };

  const frames: FrameRun = startFrameRun({
    durationMs: totalMs,
    clock: o.clock,
    onStart: (t) => { anchor = t; o.beats?.begin(); },
    onFrame: (elapsed, ts) => {
      if (over) return;
      // Each beat and each hiding goes to the frame nearest its planned time.
      const frameMs = interval.push(ts);
      const p = elapsed / beatMs;
      const b = beatForFrame(elapsed, frameMs, beatMs, lastBeat);
      if (b > beat) newBeat(b, ts);
      // The click of the next beat is handed over a beat ahead, so the audio output can
      // play it at the beat's planned time despite its own latency.
      if (b < lastBeat && b + 1 > handed) { handed = b + 1; o.beats?.beat(handed, anchor + handed * beatMs); }
      if (current && current.visible && dueInFrame(hideAt, elapsed, frameMs)) {
        current.visible = false;
        style.visibility = 'hidden';
      }
      place(p, b);
      const second = Math.floor(elapsed / 1000);
      if (second !== lastSecond) { lastSecond = second; o.onProgress?.(elapsed); }
    },
    onEnd: (startedAt, endedAt) => finish(endedAt - startedAt),
  });

  // Frames stop in a hidden window; the run still ends on time.
  const backstop = setIv(() => {
    if (over || Number.isNaN(anchor)) return;
    const elapsed = o.clock.now() - anchor;
    if (elapsed >= totalMs) finish(elapsed);
  }, 200);

  function cleanUp() {
    frames.stop();
    clearIv(backstop);
    observer?.disconnect();
    if (snapped && !observer) globalThis.removeEventListener?.('resize', measure);
    o.beats?.stop();
  }

  return {
    press(now) {
      if (over || o.mode === 'count') return { kind: 'ignored' };
      const r = classifyEyeResponse(current, previous, now, beatMs, beatMs);
      tallyEyeResponse(stats, r);
      return r;
    },
    stop() {
      if (over) return;
      over = true;
      cleanUp();
    },
    get stats() { return stats; },
  };
}
