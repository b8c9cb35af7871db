// A paced run of groups. Every position is computed from the run's start time, so small
// delays of single frames never add up over a long text: group i is on screen from
// start + i·tick to start + (i+1)·tick, and the run ends at start + count·tick.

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
  tickMs: number;
  clock?: FrameClock;
  /** A new group index is due (0 is reported at start). */
  onGroup(index: number): void;
  /** The run is over; `endedAt` is the frame time at which it ended. */
  onEnd(startedAt: number, endedAt: number): void;
}

export interface PacedRun {
  readonly startedAt: number;
  stop(): void;
}

export function startPacedRun({ count, tickMs, clock = browserClock, onGroup, onEnd }: PacedRunOptions): PacedRun {
  const startedAt = clock.now();
  let shown = 0;
  let handle = 0;
  let stopped = false;
  const endAt = startedAt + count * tickMs;
  const frame = (ts: number) => {
    if (stopped) return;
    // A frame callback may carry a time slightly before the start: treat it as the start.
    const t = Math.max(ts, startedAt);
    if (t >= endAt) {
      stopped = true;
      onEnd(startedAt, t);
      return;
    }
    const due = Math.min(count - 1, Math.floor((t - startedAt) / tickMs));
    if (due !== shown) {
      shown = due;
      onGroup(due);
    }
    handle = clock.request(frame);
  };
  if (count <= 0) {
    stopped = true;
    onEnd(startedAt, startedAt);
  } else {
    onGroup(0);
    handle = clock.request(frame);
  }
  return {
    startedAt,
    stop() {
      stopped = true;
      clock.cancel(handle);
    },
  };
}
