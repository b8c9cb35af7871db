// The one display-frame scheduler of every timed display in the program.
//
// Every position is computed from the run's anchor, so small delays of single frames never
// add up over a long run: unit i is on screen from anchor + (sum of the units before it) to
// anchor + (that sum + its own duration). The anchor is the timestamp of the first display
// frame that draws unit 0, not the moment the run was asked for: after a screen change an
// engine may draw no frame for a few hundred milliseconds, and that wait must not eat into
// the first unit.

export interface FrameClock {
  now(): number;
  request(cb: (ts: number) => void): number;
  cancel(handle: number): void;
}

export const browserClock: FrameClock = {
  now: () => performance.now(),
  request: (cb) => requestAnimationFrame(cb),
  cancel: (h) => cancelAnimationFrame(h),
};

export interface PacedRunOptions {
  count: number;
  /** Duration of every unit (fixed-tick runs). */
  tickMs?: number;
  /**
   * Duration of unit i, asked once, when unit i-1 ends (unit 0 at the anchor). Variable runs
   * use it: a changed speed therefore takes effect from the next unit on.
   */
  unitMs?: (index: number) => number;
  clock?: FrameClock;
  /** A new unit index is due; called inside the frame that draws it (0 in the anchor frame). */
  onGroup(index: number): void;
  /** The first frame has been drawn: `startedAt` is its timestamp, the run's anchor. */
  onStart?(startedAt: number): void;
  /** The run is over; `endedAt` is the frame time at which it ended. */
  onEnd(startedAt: number, endedAt: number): void;
}

export interface PacedRun {
  /** Timestamp of the anchor frame; NaN until that frame has come. */
  readonly startedAt: number;
  /** Planned start of each unit reached so far, relative to the anchor. */
  readonly unitStarts: readonly number[];
  stop(): void;
}

function validMs(v: number): number {
  return Number.isFinite(v) && v > 0 ? v : 0;
}

export function startPacedRun({ count, tickMs, unitMs, clock = browserClock, onGroup, onStart, onEnd }: PacedRunOptions): PacedRun {
  const durationOf = unitMs ?? (() => tickMs ?? 0);
  let startedAt = Number.NaN;
  let shown = -1;
  let handle = 0;
  let stopped = false;
  // unitStarts[i] = planned start of unit i relative to the anchor; the next boundary is
  // nextStart (start of unit shown + 1).
  const unitStarts: number[] = [];
  let nextStart = 0;

  const advanceTo = (elapsed: number): boolean => {
    // Moves `shown` to the unit due at `elapsed`; false when the run has ended.
    while (elapsed >= nextStart) {
      if (shown + 1 >= count) return false;
      shown += 1;
      unitStarts.push(nextStart);
      nextStart += validMs(durationOf(shown));
    }
    return true;
  };

  const frame = (ts: number) => {
    if (stopped) return;
    if (Number.isNaN(startedAt)) {
      startedAt = ts;
      onStart?.(startedAt);
      if (stopped) return;
    }
    // A frame callback may carry a time slightly before the anchor: treat it as the anchor.
    const t = Math.max(ts, startedAt);
    const before = shown;
    if (!advanceTo(t - startedAt)) {
      stopped = true;
      onEnd(startedAt, t);
      return;
    }
    if (shown !== before) onGroup(shown);
    if (!stopped) handle = clock.request(frame);
  };

  if (count <= 0) {
    stopped = true;
    const t = clock.now();
    startedAt = t;
    onEnd(t, t);
  } else {
    handle = clock.request(frame);
  }
  return {
    get startedAt() { return startedAt; },
    get unitStarts() { return unitStarts; },
    stop() {
      stopped = true;
      clock.cancel(handle);
    },
  };
}

export interface FrameRunOptions {
  /** Length of the run from its anchor frame; Infinity runs until stopped. */
  durationMs: number;
  clock?: FrameClock;
  /** Every display frame, with the time since the anchor frame (0 in the anchor frame). */
  onFrame(elapsedMs: number, ts: number): void;
  onStart?(startedAt: number): void;
  onEnd?(startedAt: number, endedAt: number): void;
}

export interface FrameRun {
  readonly startedAt: number;
  stop(): void;
}

/**
 * A continuous timed display (a moving target, a stimulus stream): `onFrame` places it from
 * the elapsed time, anchored to the first frame that draws it, like the paced run.
 */
export function startFrameRun({ durationMs, clock = browserClock, onFrame, onStart, onEnd }: FrameRunOptions): FrameRun {
  let startedAt = Number.NaN;
  let handle = 0;
  let stopped = false;
  const frame = (ts: number) => {
    if (stopped) return;
    if (Number.isNaN(startedAt)) {
      startedAt = ts;
      onStart?.(startedAt);
      if (stopped) return;
    }
    const t = Math.max(ts, startedAt);
    if (t - startedAt >= durationMs) {
      stopped = true;
      onEnd?.(startedAt, t);
      return;
    }
    onFrame(t - startedAt, t);
    if (!stopped) handle = clock.request(frame);
  };
  handle = clock.request(frame);
  return {
    get startedAt() { return startedAt; },
    stop() {
      stopped = true;
      clock.cancel(handle);
    },
  };
}
