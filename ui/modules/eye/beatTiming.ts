// When a beat is drawn. A display frame's timestamp says when that frame begins; the frame
// after it comes one frame interval later. A jump belongs in the frame nearest its beat, so a
// frame shows the next beat when that beat falls before the middle between this frame and
// the next one. Drawing only once the beat has passed would make every jump late by up to a
// whole frame, and by a whole frame every time when the beat length is a whole number of
// frames and the timestamps are rounded a little below it.

/** Frame interval used until two frames have been seen (a 60 Hz display). */
export const DEFAULT_FRAME_MS = 1000 / 60;
// Deltas outside this range are not frame intervals: a stall (a hidden window, an engine that
// drew nothing for a while) or two callbacks of one frame.
const MIN_FRAME_MS = 2;
const MAX_FRAME_MS = 100;
const WINDOW = 9;

export interface FrameInterval {
  /** Takes the timestamp of a new frame; answers the estimate for the frame after it. */
  push(ts: number): number;
  readonly ms: number;
}

/**
 * The frame interval estimated from the previous timestamps: the median of the last nine
 * plausible deltas, so one dropped frame or one stall does not move it, while a display
 * that really runs at another rate is followed within a few frames.
 */
export function createFrameInterval(initialMs: number = DEFAULT_FRAME_MS): FrameInterval {
  const deltas: number[] = [];
  let last = Number.NaN;
  let estimate = initialMs;
  return {
    push(ts: number) {
      if (Number.isFinite(ts)) {
        const d = ts - last;
        if (d >= MIN_FRAME_MS && d <= MAX_FRAME_MS) {
          deltas.push(d);
          if (deltas.length > WINDOW) deltas.shift();
          const sorted = [...deltas].sort((a, b) => a - b);
          const m = sorted.length >> 1;
          estimate = sorted.length % 2 ? sorted[m] : (sorted[m - 1] + sorted[m]) / 2;
        }
        last = ts;
      }
      return estimate;
    },
    get ms() { return estimate; },
  };
}

/**
 * True when an event planned at `dueMs` (run time) belongs in the frame at `elapsedMs`
 * rather than the next one: it falls before the middle of the interval to the next frame.
 */
export function dueInFrame(dueMs: number, elapsedMs: number, frameMs: number): boolean {
  return dueMs <= elapsedMs + frameMs / 2;
}

/**
 * The beat the frame at `elapsedMs` shows: the latest beat due in this frame, never one
 * beyond `lastBeat` (the run's last planned beat) and never before the first.
 */
export function beatForFrame(elapsedMs: number, frameMs: number, beatMs: number, lastBeat: number): number {
  const b = Math.floor((elapsedMs + frameMs / 2) / beatMs);
  return Math.max(0, Math.min(lastBeat, b));
}

/** Index of the last beat of a run: a run of `seconds` at `bpm` has ⌈seconds · bpm / 60⌉ beats. */
export function lastBeatOf(seconds: number, bpm: number): number {
  return Math.max(0, Math.ceil((seconds * bpm) / 60) - 1);
}
