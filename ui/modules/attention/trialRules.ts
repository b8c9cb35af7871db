// Rules of number recall ("Sayıları Hatırla") and the flanker ("Ortadaki Oku Bul"): pure
// functions of an injected random source.
import { randomBetween, randomInt, randomPick, randomSample, type RandomSource } from './shuffle';

// ---------------------------------------------------------------- number recall

export const BLINK_ROUNDS = 10;
export const BLINK_STREAM = 16;
export const BLINK_ITEM_MS = 260;
export const BLINK_LETTERS = 'ABCDEFGHJKLMNPQRSTUVWXYZ';
export const BLINK_DIGITS = '23456789';

export interface BlinkItem { char: string; x: number; y: number; digit: boolean }
export interface BlinkRound { n: number; items: BlinkItem[]; targets: string[] }

export const blinkDigitCount = (level: number) => Math.min(5, Math.max(2, Math.trunc(level) || 2));

/** A stream of 16 items with n digits at positions 3 … 14, the first and last two always letters. */
export function buildBlinkRound(level: number, random: RandomSource): BlinkRound {
  const n = blinkDigitCount(level);
  const slots = Array.from({ length: 12 }, (_, i) => i + 2);
  const at = randomSample(slots, n, random).sort((a, b) => a - b);
  const digits = randomSample([...BLINK_DIGITS], n, random);
  const items: BlinkItem[] = [];
  let d = 0;
  for (let i = 0; i < BLINK_STREAM; i += 1) {
    const digit = at.includes(i);
    const char = digit ? digits[d++] : BLINK_LETTERS[randomInt(random, BLINK_LETTERS.length)];
    items.push({ char, x: randomBetween(random, 18, 81), y: randomBetween(random, 18, 81), digit });
  }
  return { n, items, targets: digits };
}

/** Digits recalled in their place. */
export function blinkGained(chosen: readonly string[], targets: readonly string[]): number {
  let g = 0;
  targets.forEach((t, i) => { if (chosen[i] === t) g += 1; });
  return g;
}

/** The level after a round: down one on a miss, up one after two perfect rounds in a row. */
export function blinkProgress(level: number, streak: number, perfect: boolean): { level: number; streak: number } {
  if (!perfect) return { level: Math.max(2, level - 1), streak: 0 };
  const s = streak + 1;
  if (s >= 2) {
    const up = Math.min(5, level + 1);
    if (up > level) return { level: up, streak: 0 };
  }
  return { level, streak: s };
}

export const blinkPercent = (correct: number, shown: number) => Math.round((correct / Math.max(1, shown)) * 100);

// ---------------------------------------------------------------- flanker

export const FLANKER_TRIALS = 36;
export type Direction = 'left' | 'right';
export type SignType = 'arrow' | 'triangle' | 'word';
export interface FlankerTrial { target: Direction; flank: Direction; sign: SignType }

const SIGN_TYPES: readonly SignType[] = ['arrow', 'triangle', 'word'];
const SIGNS: Record<SignType, Record<Direction, string>> = {
  arrow: { left: '←', right: '→' },
  triangle: { left: '◀', right: '▶' },
  word: { left: 'SOL', right: 'SAĞ' },
};

export function flankerTrial(r: number, random: RandomSource): FlankerTrial {
  const target: Direction = random() < 0.5 ? 'left' : 'right';
  const same = random() < 0.5;
  const flank: Direction = same ? target : target === 'left' ? 'right' : 'left';
  return { target, flank, sign: SIGN_TYPES[((r % 3) + 3) % 3] };
}

/** The five signs of a trial: two flanking, the target, two flanking. */
export function flankerSigns(t: FlankerTrial): string[] {
  const f = SIGNS[t.sign][t.flank];
  return [f, f, SIGNS[t.sign][t.target], f, f];
}

export const flankerScore = (correct: number) => Math.round((correct / FLANKER_TRIALS) * 100);

export const meanRounded = (list: readonly number[]): number | null =>
  list.length === 0 ? null : Math.round(list.reduce((a, b) => a + b, 0) / list.length);

export { randomPick };
