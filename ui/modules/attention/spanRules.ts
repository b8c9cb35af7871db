// Rules of the saccade test, focus expansion and visual span: levels, positions, answers and
// adaptation, pure functions of an injected random source.
import { lxShuffle, randomInt, randomPick, type RandomSource } from './shuffle';

// ---------------------------------------------------------------- saccade

export type LevelKey = 'easy' | 'medium' | 'hard' | 'expert';
export const LEVEL_KEYS: readonly LevelKey[] = ['easy', 'medium', 'hard', 'expert'];
export const isLevelKey = (v: unknown): v is LevelKey => typeof v === 'string' && (LEVEL_KEYS as readonly string[]).includes(v);

export const SACCADE_LEVELS: Record<LevelKey, { label: string; ms: number; color: string }> = {
  easy: { label: 'Kolay', ms: 1200, color: '#22c55e' },
  medium: { label: 'Normal', ms: 800, color: '#3b82f6' },
  hard: { label: 'Hızlı', ms: 500, color: '#f97316' },
  expert: { label: 'Uzman', ms: 300, color: '#a855f7' },
};
export const SACCADE_ROUNDS = 20;
export const SACCADE_FIRST_GAP = 400;
export const SACCADE_GAP_AFTER_HIT = 250;
export const SACCADE_GAP_AFTER_TIMEOUT = 200;

export const saccadeAccuracy = (hits: number) => Math.round((hits / SACCADE_ROUNDS) * 100);
export const meanOrZero = (list: readonly number[]) => (list.length ? Math.round(list.reduce((a, b) => a + b, 0) / list.length) : 0);

export function accuracySymbol(accuracy: number): string {
  return accuracy >= 80 ? '🏆' : accuracy >= 60 ? '🌟' : '💪';
}

export function saccadeComment(meanMs: number, hits: number): string {
  if (hits === 0) return 'Bu kez noktayı yakalayamadın; daha uzun görünen bir düzeyle yeniden dene. 💪';
  if (meanMs < 200) return 'Olağanüstü refleks! ⚡';
  if (meanMs < 300) return 'Çok hızlı! 🚀';
  if (meanMs < 400) return 'İyi refleks 👍';
  return 'Pratikle hızlanacaksın 💪';
}

// ---------------------------------------------------------------- focus expansion

export interface FocusLevel { label: string; min: number; start: number; max: number; ms: number; chars: number }
export const FOCUS_EXPAND_LEVELS: Record<LevelKey, FocusLevel> = {
  easy: { label: 'Kalibrasyon', min: 15, start: 18, max: 30, ms: 1250, chars: 1 },
  medium: { label: 'Yakın–Orta', min: 23, start: 26, max: 36, ms: 1100, chars: 1 },
  hard: { label: 'Orta–Geniş', min: 29, start: 32, max: 40, ms: 950, chars: 2 },
  expert: { label: 'Geniş', min: 34, start: 37, max: 42, ms: 850, chars: 2 },
};
export const FOCUS_EXPAND_SYMBOLS = '123456789ABCDEFGHJKLMNPRSTUVYZ';
export const FOCUS_EXPAND_CENTER_SYMBOLS: readonly string[] = ['●', '▲', '■'];
export const FOCUS_ROUNDS = 15;

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export function focusExpandMakePosition(spread: number, side: -1 | 1, offset: number): { x: number; y: number } {
  return { x: clamp(50 + side * spread, 8, 92), y: clamp(50 + offset, 42, 58) };
}

/** A first side at random for ⌈rounds/2⌉ entries, the other side for the rest, shuffled. */
export function focusExpandSideOrder(rounds: number, random: RandomSource): Array<-1 | 1> {
  const first: -1 | 1 = random() < 0.5 ? -1 : 1;
  const k = Math.ceil(rounds / 2);
  const list = Array.from({ length: rounds }, (_, i) => (i < k ? first : (-first as -1 | 1)));
  return lxShuffle(list, random);
}

/** Upper case by Turkish rules, then everything but 0–9, A–Z and Ç Ğ İ Ö Ş Ü removed. */
export function focusExpandNormalizeAnswer(text: string): string {
  return String(text ?? '').toLocaleUpperCase('tr-TR').replace(/[^0-9A-ZÇĞİÖŞÜ]/gu, '');
}

export function focusExpandMakeValue(chars: number, previous: string | null, random: RandomSource): string {
  for (;;) {
    let v = '';
    for (let i = 0; i < chars; i += 1) v += FOCUS_EXPAND_SYMBOLS[randomInt(random, FOCUS_EXPAND_SYMBOLS.length)];
    if (v !== previous) return v;
  }
}

export function focusNextSpread(spread: number, correct: boolean, level: FocusLevel): number {
  return clamp(spread + (correct ? 2 : -3), level.min, level.max);
}

export function focusCenterShapes(random: RandomSource): { first: string; final: string } {
  const first = randomPick(FOCUS_EXPAND_CENTER_SYMBOLS, random);
  const final = randomPick(FOCUS_EXPAND_CENTER_SYMBOLS.filter((s) => s !== first), random);
  return { first, final };
}

export function focusComment(accuracy: number): string {
  if (accuracy >= 80) return 'Merkez kontrolü korunarak yakın çevre başarıyla fark edildi. 🔭';
  if (accuracy >= 60) return 'İyi ilerleme; aynı seviyede kontrolü sağlamlaştır. 👍';
  return 'Alan otomatik daraltıldı; gözleri yana çevirmeden yakın mesafede devam et. 💪';
}

// ---------------------------------------------------------------- visual span

export const SPAN_LETTERS = 'ABCDEFGHJKLMNPRSTUVYZabcdefghjklmnprstuvyz';
export const SPAN_MAX_LEVEL = 15;
export const SPAN_NEXT_MS = 700;

export function spanLevel(level: number): { distance: number; ms: number; positions: number } {
  return { distance: Math.min(30, 6 + 3 * level), ms: Math.max(300, 1400 - 80 * level), positions: Math.min(3 + level, 8) };
}

// up, down, left, right, up-left, up-right, down-left, down-right (screen y grows downwards)
const DIRECTIONS = [-90, 90, 180, 0, -135, -45, 135, 45];

export interface SpanCell { x: number; y: number; letter: string }
export interface SpanRound { base: string; cells: SpanCell[]; same: boolean }

export function spanRound(level: number, random: RandomSource): SpanRound {
  const { distance, positions } = spanLevel(level);
  const base = SPAN_LETTERS[randomInt(random, SPAN_LETTERS.length)];
  const cells: SpanCell[] = DIRECTIONS.slice(0, positions).map((deg) => {
    const a = (deg * Math.PI) / 180;
    return { x: 50 + distance * Math.cos(a) * 1.4, y: 50 + distance * Math.sin(a), letter: base };
  });
  let same = true;
  if (random() < 0.45) {
    const at = randomInt(random, cells.length);
    const others = [...SPAN_LETTERS].filter((c) => c !== base);
    cells[at].letter = others[randomInt(random, others.length)];
    same = false;
  }
  return { base, cells, same };
}

export interface SpanState { level: number; highest: number; score: number; rounds: number; streak: number; wrongRun: number; ended: boolean }
export const SPAN_START: SpanState = { level: 1, highest: 1, score: 0, rounds: 0, streak: 0, wrongRun: 0, ended: false };

export function spanAnswer(s: SpanState, correct: boolean): SpanState {
  const rounds = s.rounds + 1;
  if (correct) {
    const streak = s.streak + 1;
    if (streak >= 3) {
      const level = Math.min(SPAN_MAX_LEVEL, s.level + 1);
      return { ...s, rounds, score: s.score + 1, wrongRun: 0, streak: 0, level, highest: Math.max(s.highest, level) };
    }
    return { ...s, rounds, score: s.score + 1, wrongRun: 0, streak };
  }
  const wrongRun = s.wrongRun + 1;
  if (wrongRun >= 2) return { ...s, rounds, streak: 0, wrongRun, ended: true };
  return { ...s, rounds, streak: 0, wrongRun, level: Math.max(1, s.level - 1) };
}

export const spanAccuracy = (score: number, rounds: number) => (rounds > 0 ? Math.round((score / rounds) * 100) : 0);
