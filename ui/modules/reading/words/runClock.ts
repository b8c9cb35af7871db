// The running clock of a self-paced reading or hunt: the time counts from the first frame
// that shows the screen, and the shown value is refreshed every 200 ms of frame time.
import { useEffect, useRef, useState } from 'react';
import { startFrameRun, type FrameClock, type FrameRun } from '../pacedRun';

export const CLOCK_REFRESH_MS = 200;

export interface RunClock {
  /** Shown elapsed time, a multiple of the refresh step. */
  shownMs: number;
  start(): void;
  /** Stops the clock and returns the elapsed time (0 when it never ran). */
  stop(): number;
  running: boolean;
}

export function useRunClock(clock: FrameClock): RunClock {
  const [shownMs, setShown] = useState(0);
  const [running, setRunning] = useState(false);
  const run = useRef<FrameRun | null>(null);
  const begun = useRef<number | null>(null);
  const lastShown = useRef(-1);

  const halt = () => { run.current?.stop(); run.current = null; };
  useEffect(() => halt, []);

  const start = () => {
    halt();
    begun.current = null;
    lastShown.current = -1;
    setShown(0);
    setRunning(true);
    run.current = startFrameRun({
      durationMs: Infinity, clock,
      onStart: (at) => { begun.current = at; },
      onFrame: (elapsed) => {
        const step = Math.floor(elapsed / CLOCK_REFRESH_MS) * CLOCK_REFRESH_MS;
        if (step !== lastShown.current) { lastShown.current = step; setShown(step); }
      },
    });
  };

  const stop = () => {
    const at = begun.current;
    halt();
    setRunning(false);
    begun.current = null;
    return at === null ? 0 : Math.max(0, clock.now() - at);
  };

  return { shownMs, start, stop, running };
}
