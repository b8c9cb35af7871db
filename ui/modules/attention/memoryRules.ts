// Rules of word memory ("Kelime Hafızası"): the level carried over from the last run, the sets
// with their look-alike new words, the review and the score.
import { isPlainObject, type SessionRecord } from '../../store';
import { LX_MEMORY_WORDS } from './memoryWords';
import { lxShuffle, randomSample, type RandomSource } from './shuffle';

export const MEMORY_MODULE = 'Kelime Hafızası';
export const MEMORY_SETS = 10;
export const MEMORY_SHOWN = 15;
export const MEMORY_WORD_MS = 850;
export const MEMORY_GAP_MS = 150;
export const MEMORY_POOL_SHORT = 'Kelime hafızası havuzu yetersiz.';

export type MemoryLevel = 7 | 10;

/** The level and streak a run starts with, from the last stored run (any shape tolerated). */
export function memoryStart(sessions: unknown): { level: MemoryLevel; streak: number } {
  const list = Array.isArray(sessions) ? sessions : [];
  let last: SessionRecord | null = null;
  for (let i = list.length - 1; i >= 0; i -= 1) {
    const s = list[i];
    if (isPlainObject(s) && s.module === MEMORY_MODULE) { last = s as SessionRecord; break; }
  }
  if (!last) return { level: 7, streak: 0 };
  if (last.memoryLevelEnd === 10) return { level: 10, streak: 0 };
  const raw = Number(last.memoryFullStreakEnd);
  return { level: 7, streak: Number.isFinite(raw) ? Math.min(2, Math.max(0, Math.trunc(raw))) : 0 };
}

export function lxMemorySimilarity(candidate: string, oldWords: readonly string[]): number {
  let best = 0;
  for (const w of oldWords) {
    let s = Math.max(0, 4 - Math.abs(candidate.length - w.length));
    if (candidate[0] === w[0]) s += 4;
    if (candidate.slice(0, 2) === w.slice(0, 2)) s += 5;
    if (candidate[candidate.length - 1] === w[w.length - 1]) s += 2;
    best = Math.max(best, s);
  }
  return best;
}

export function lxWordMemoryProgress(level: MemoryLevel, streak: number, full: boolean): { level: MemoryLevel; streak: number } {
  if (level === 10) return { level: 10, streak: 0 };
  const s = full ? streak + 1 : 0;
  if (s >= 3) return { level: 10, streak: 0 };
  return { level: 7, streak: s };
}

export interface MemorySet { level: MemoryLevel; shown: string[]; old: string[]; fresh: string[]; choices: string[] }

export class MemoryPoolShort extends Error {
  constructor() { super(MEMORY_POOL_SHORT); }
}

/** The next set; takes its shown and new words out of `pool` (which it changes). */
export function prepareMemorySet(pool: string[], level: MemoryLevel, random: RandomSource): MemorySet {
  const newCount = MEMORY_SHOWN - level;
  if (pool.length < MEMORY_SHOWN + newCount) throw new MemoryPoolShort();
  const shown = pool.splice(0, MEMORY_SHOWN);
  const old = randomSample(shown, level, random);
  const ranked = pool.map((w) => ({ w, s: lxMemorySimilarity(w, old), r: random() })).sort((a, b) => b.s - a.s || a.r - b.r);
  const closeCount = Math.ceil(newCount * 0.6);
  const close = ranked.slice(0, closeCount).map((x) => x.w);
  const rest = randomSample(ranked.slice(closeCount).map((x) => x.w), newCount - closeCount, random);
  const fresh = [...close, ...rest];
  const out = new Set(fresh);
  for (let i = pool.length - 1; i >= 0; i -= 1) if (out.has(pool[i])) pool.splice(i, 1);
  return { level, shown, old, fresh, choices: lxShuffle([...old, ...fresh], random) };
}

export interface SetReview { set: number; level: MemoryLevel; hits: number; misses: number; falseAlarms: number; correctRejections: number; full: boolean; marked: number }

export function reviewMemorySet(set: MemorySet, number: number, marked: ReadonlySet<string>): SetReview {
  const hits = set.old.filter((w) => marked.has(w)).length;
  const falseAlarms = set.fresh.filter((w) => marked.has(w)).length;
  return {
    set: number, level: set.level, hits, misses: set.old.length - hits, falseAlarms, correctRejections: set.fresh.length - falseAlarms,
    full: hits === set.level && falseAlarms === 0, marked: marked.size,
  };
}

export function memoryScore(reviews: readonly SetReview[]): { score: number; hits: number; oldTotal: number; falseAlarms: number; correctRejections: number } {
  const sum = (f: (r: SetReview) => number) => reviews.reduce((a, r) => a + f(r), 0);
  const hits = sum((r) => r.hits);
  const oldTotal = sum((r) => r.hits + r.misses);
  const falseAlarms = sum((r) => r.falseAlarms);
  const correctRejections = sum((r) => r.correctRejections);
  const newTotal = falseAlarms + correctRejections;
  const score = Math.round(((hits / Math.max(1, oldTotal) + correctRejections / Math.max(1, newTotal)) / 2) * 100);
  return { score, hits, oldTotal, falseAlarms, correctRejections };
}

export const freshMemoryPool = (random: RandomSource): string[] => lxShuffle(LX_MEMORY_WORDS, random);
