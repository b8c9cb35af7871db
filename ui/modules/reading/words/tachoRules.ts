// Word recognition: exposure levels, word pools, rounds, answer folding and the adaptive
// level. Pure rules; the screen draws them and runs the timed display.
import { sessionStore, type GuardedStore } from '../../../store';

/** Exposure of each level in ms, slowest first. */
export const LEVELS: readonly number[] = Object.freeze([1000, 700, 500, 350, 200, 120, 70, 40]);
export const LEVEL_BADGES: readonly string[] = Object.freeze(['⭐', '⭐⭐', '⭐⭐⭐', '🔥', '🔥🔥', '⚡', '⚡⚡', '🏆']);
export const MAX_LEVEL = LEVELS.length - 1;
export const DEFAULT_LEVEL = 2;
export const CROSS_MS = 450;
export const FEEDBACK_MS = 900;

export type TachoMode = 'tanima' | 'yazma';

export const TACHO_MODES: Readonly<Record<TachoMode, { label: string; hint: string; rounds: number; name: string }>> = Object.freeze({
  tanima: { label: '🎯 Tanıma', hint: '30 tur · 4 seçenek arasından doğruyu bul', rounds: 30, name: 'Tanıma' },
  yazma: { label: '⌨️ Geri Yazma', hint: '20 tur · Gördüğün kelimeleri yaz', rounds: 20, name: 'Geri Yazma' },
});

export const GROUP_CHOICES: readonly { size: number; label: string }[] = Object.freeze([
  { size: 1, label: 'Tek' }, { size: 2, label: 'İkili' }, { size: 3, label: 'Üçlü' },
]);

const clampInt = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, Math.trunc(v)));

function intOf(text: string | null): number | null {
  if (text === null || !/^\s*-?\d+\s*$/.test(text)) return null;
  const n = Number(text);
  return Number.isSafeInteger(n) ? n : null;
}

export interface TachoSettings { mode: TachoMode; groupSize: number; levelIndex: number }

/** The settings a programme step asks for; the start level is never faster than 500 ms. */
export function programmeTachoSettings(store: GuardedStore = sessionStore): TachoSettings {
  const m = (store.get('smart_tacho_mode') ?? '').trim();
  const mode: TachoMode = m === 'yazma' ? 'yazma' : 'tanima';
  const len = intOf(store.get('smart_tacho_word_len'));
  const lvl = intOf(store.get('smart_tacho_level_idx'));
  return {
    mode,
    groupSize: len === null ? 1 : clampInt(len, 1, 3),
    levelIndex: Math.min(DEFAULT_LEVEL, lvl === null ? DEFAULT_LEVEL : clampInt(lvl, 0, MAX_LEVEL)),
  };
}

export function programmeSettingsLine(s: TachoSettings): string {
  const what = s.mode === 'tanima' ? 'seçeneklerden tanıma' : 'gördüğünü geri yazma';
  return `${s.groupSize} kelimelik grup · ${what} · ${LEVELS[s.levelIndex]} ms başlangıç`;
}

const RECOGNITION_STRIP = /[.,!?;:'"]/g;

function dedupe(words: Iterable<string>): string[] {
  return [...new Set(words)];
}

function tokensOf(paragraphs: readonly unknown[]): string[] {
  const out: string[] = [];
  for (const p of paragraphs) {
    if (typeof p !== 'string') continue;
    for (const t of p.split(/\s+/)) if (t !== '') out.push(t);
  }
  return out;
}

/** Every word of every paragraph, the marks . , ! ? ; : ' " removed, at least 2 characters. */
export function recognitionPool(paragraphs: readonly unknown[]): string[] {
  return dedupe(tokensOf(paragraphs).map((t) => t.replace(RECOGNITION_STRIP, '')).filter((w) => w.length >= 2));
}

const EDGE_MARKS = /^[\p{P}\p{S}]+|[\p{P}\p{S}]+$/gu;
const LETTERS_ONLY = /^(?:\p{L}\p{M}*){2,}$/u;

/** Words to type back: composed form, edge punctuation and symbols off, two letters or more. */
export function typingPool(paragraphs: readonly unknown[]): string[] {
  return dedupe(tokensOf(paragraphs).map((t) => t.normalize('NFC').replace(EDGE_MARKS, '')).filter((w) => LETTERS_ONLY.test(w)));
}

export type Random = () => number;

export function shuffled<T>(list: readonly T[], random: Random): T[] {
  const a = list.slice();
  for (let i = a.length - 1; i > 0; i -= 1) {
    const j = Math.min(i, Math.floor(random() * (i + 1)));
    [a[i], a[j]] = [a[j], a[i]];
  }
  return a;
}

export interface TachoRound { target: string; options: string[] }

/**
 * One round: the shuffled pool's first n words are the target; the next n-word chunks are
 * the wrong choices (up to three, none equal to the target); options in random order.
 */
export function makeRound(pool: readonly string[], n: number, random: Random): TachoRound {
  const size = clampInt(Number.isFinite(n) ? n : 1, 1, 3);
  const words = shuffled(pool, random);
  const target = words.slice(0, size).join(' ');
  const wrong: string[] = [];
  for (let start = size; wrong.length < 3 && start < words.length - size; start += size) {
    const chunk = words.slice(start, start + size).join(' ');
    if (chunk !== target) wrong.push(chunk);
  }
  return { target, options: shuffled([target, ...wrong], random) };
}

/** A typed answer as it is compared: letters, marks and blanks only, Turkish lower case. */
export function foldAnswer(text: string): string {
  return String(text ?? '')
    .normalize('NFC')
    .replace(/[^\p{L}\p{M}\s]/gu, '')
    .toLocaleLowerCase('tr-TR')
    .normalize('NFC')
    .replace(/\s+/g, ' ')
    .trim();
}

/** What the answer field lets through while typing. */
export function typedFieldValue(text: string): string {
  return String(text ?? '').replace(/[^\p{L}\p{M}\s]/gu, '');
}

export function typedCorrect(typed: string, stimulus: string): boolean {
  const t = foldAnswer(typed);
  return t !== '' && t === foldAnswer(stimulus);
}

export interface LevelState { index: number; correctRun: number; wrongRun: number }

export function startLevel(index: number): LevelState {
  return { index: clampInt(Number.isFinite(index) ? index : DEFAULT_LEVEL, 0, MAX_LEVEL), correctRun: 0, wrongRun: 0 };
}

/** Two right in a row: one level faster; two wrong in a row: one level slower. */
export function adaptLevel(s: LevelState, correct: boolean): LevelState {
  if (correct) {
    const run = s.correctRun + 1;
    return run >= 2 ? { index: Math.min(MAX_LEVEL, s.index + 1), correctRun: 0, wrongRun: 0 } : { index: s.index, correctRun: run, wrongRun: 0 };
  }
  const run = s.wrongRun + 1;
  return run >= 2 ? { index: Math.max(0, s.index - 1), correctRun: 0, wrongRun: 0 } : { index: s.index, correctRun: 0, wrongRun: run };
}

export function accuracyPct(correct: number, played: number): number {
  return Math.round((correct / Math.max(played, 1)) * 100);
}

export function resultBadge(pct: number): string {
  return pct >= 80 ? '🏆' : pct >= 60 ? '⭐' : '💪';
}
