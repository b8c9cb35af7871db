// Randomness of the attention exercises. Every rule takes the random source as an argument
// so a test can fix it; the screens take theirs from `attentionEnv`.

/** A source of uniform numbers in [0, 1). */
export type RandomSource = () => number;

/** Fisher–Yates shuffle of a copy: from the last position down, j uniform in 0 … i. */
export function lxShuffle<T>(list: readonly T[], random: RandomSource): T[] {
  const out = list.slice();
  for (let i = out.length - 1; i > 0; i -= 1) {
    const j = randomInt(random, i + 1);
    const t = out[i];
    out[i] = out[j];
    out[j] = t;
  }
  return out;
}

/** A whole number uniform in 0 … n-1 (a source that returns 1 or more still stays in range). */
export function randomInt(random: RandomSource, n: number): number {
  if (!(n > 0)) return 0;
  const r = random();
  const k = Math.floor((Number.isFinite(r) ? r : 0) * n);
  return Math.min(n - 1, Math.max(0, k));
}

/** One element drawn uniformly. */
export function randomPick<T>(list: readonly T[], random: RandomSource): T {
  return list[randomInt(random, list.length)];
}

/** k different elements, in random order. */
export function randomSample<T>(list: readonly T[], k: number, random: RandomSource): T[] {
  return lxShuffle(list, random).slice(0, Math.max(0, Math.min(k, list.length)));
}

/** A whole number uniform in lo … hi (both included). */
export function randomBetween(random: RandomSource, lo: number, hi: number): number {
  return lo + randomInt(random, hi - lo + 1);
}

/**
 * The Mulberry32 generator: a 32-bit state advanced by 0x6D2B79F5 per draw, each draw an
 * unsigned 32-bit number divided by 2^32. Small, fast and the same on every machine.
 */
export function mulberry32(seed: number): RandomSource {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
