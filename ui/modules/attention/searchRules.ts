// Rules of the word search ("Kelime Büyüteci") and the dual task ("Kelimeyi Bul, Sayıyı
// Hatırla"): pure functions of the bank and an injected random source.
import { LX_SEARCH_GROUPS } from './searchWords';
import { lxShuffle, randomBetween, randomPick, randomSample, type RandomSource } from './shuffle';

// ---------------------------------------------------------------- word search

export const MAGNIFIER_ROUNDS = 24;

/** The practice order: the first 24 of a shuffled list of the family indexes. */
export function magnifierOrder(random: RandomSource, groups = LX_SEARCH_GROUPS): number[] {
  return lxShuffle(groups.map((_, i) => i), random).slice(0, MAGNIFIER_ROUNDS);
}

export interface MagnifierRound { target: string; cells: number; words: string[] }

const unique = (words: Iterable<string>) => [...new Set(words)];

/** Round i (0-based) over family `familyIndex`: the target, its look-alikes and unrelated words. */
export function magnifierRound(familyIndex: number, round: number, random: RandomSource, groups = LX_SEARCH_GROUPS): MagnifierRound {
  const family = groups[familyIndex];
  const target = family[0];
  const cells = 12 + Math.floor(round / 8);
  const own = new Set(family);
  const close = unique(family.slice(1)).filter((w) => w !== target);
  const far = unique(groups.flatMap((f) => f.slice(0, 3))).filter((w) => w !== target && !own.has(w));
  const closeCount = Math.min(close.length, Math.ceil((cells - 1) * 0.65));
  const chosen = [target, ...lxShuffle(close, random).slice(0, closeCount)];
  chosen.push(...lxShuffle(far, random).slice(0, cells - chosen.length));
  return { target, cells, words: lxShuffle(chosen, random) };
}

export function magnifierScore(correct: number, errors: number): number {
  return Math.round((correct / Math.max(1, correct + errors)) * 100);
}

// ---------------------------------------------------------------- dual task

export const DUAL_TARGETS_PER_HALF = 9;
export const DUAL_LENGTH = 60;
export const DUAL_TARGET_COUNT = 18;
export const DUAL_TIMES_MS: readonly number[] = [350, 420, 480, 540, 600, 660, 720, 800];
export const DUAL_MID_PAUSE_MS = 4000;

/**
 * The family deck: a shuffled copy of the families, used up one per run and reshuffled when
 * empty. It lives as long as the program runs.
 */
export class FamilyDeck {
  private left: number[] = [];
  constructor(private readonly size = LX_SEARCH_GROUPS.length) {}
  next(random: RandomSource): number {
    if (this.left.length === 0) this.left = lxShuffle(Array.from({ length: this.size }, (_, i) => i), random);
    return this.left.shift()!;
  }
  remaining(): number { return this.left.length; }
}

export const dualFamilyDeck = new FamilyDeck();

export interface DualStream {
  family: number;
  target: string;
  words: string[];
  /** Display time of each word. */
  ms: number[];
  first: number;
  middle: number;
}

const upper = (w: string) => w.toLocaleUpperCase('tr-TR');

/** The stream of one run over the given family. */
export function buildDualStream(family: number, random: RandomSource, groups = LX_SEARCH_GROUPS): DualStream {
  const words = groups[family].map(upper);
  const target = words[0];
  const looks = words.slice(1);
  const half = Array.from({ length: DUAL_LENGTH / 2 }, (_, i) => i);
  const targetAt = new Set([...randomSample(half, DUAL_TARGETS_PER_HALF, random), ...randomSample(half, DUAL_TARGETS_PER_HALF, random).map((i) => i + DUAL_LENGTH / 2)]);
  const fillers = lxShuffle(Array.from({ length: DUAL_LENGTH - targetAt.size }, (_, i) => looks[i % looks.length]), random);
  const stream: string[] = [];
  let f = 0;
  for (let i = 0; i < DUAL_LENGTH; i += 1) stream.push(targetAt.has(i) ? target : fillers[f++]);
  const ms = stream.map(() => randomPick(DUAL_TIMES_MS, random));
  const first = randomBetween(random, 10, 99);
  let middle = randomBetween(random, 10, 99);
  while (middle === first) middle = randomBetween(random, 10, 99);
  return { family, target, words: stream, ms, first, middle };
}

export function dualMemory(answers: readonly [string, string], stream: Pick<DualStream, 'first' | 'middle'>): number {
  return (answers[0] === String(stream.first) ? 1 : 0) + (answers[1] === String(stream.middle) ? 1 : 0);
}

export function dualScore(hits: number, falseAlarms: number, memory: number): number {
  return Math.round((Math.max(0, hits - falseAlarms) / DUAL_TARGET_COUNT) * 70 + (memory / 2) * 30);
}

/** Different non-target words of a stream. */
export function distractorVariety(stream: Pick<DualStream, 'words' | 'target'>): number {
  return new Set(stream.words.filter((w) => w !== stream.target)).size;
}
