// What the attention screens take from outside: the wall clock of their records, the random
// source of their draws and the display-frame clock of their timed displays. One replaceable
// object, so a test can fix all three.
import { browserClock, type FrameClock } from '../reading/pacedRun';
import type { RandomSource } from './shuffle';

export interface AttentionEnv {
  /** Wall-clock milliseconds (record ids, dates, run durations). */
  now(): number;
  random: RandomSource;
  /** Display frames and the high-resolution clock of reaction times. */
  clock: FrameClock;
}

export const attentionEnv: AttentionEnv = {
  now: () => Date.now(),
  random: () => Math.random(),
  clock: browserClock,
};

export function setAttentionEnv(parts: Partial<AttentionEnv>): void {
  Object.assign(attentionEnv, parts);
}
