// Rules of the number table: sizes, the shuffled grid, the score and the time display.
import { turkishShortDate } from '../../store';

export const SCHULTE_SIZES: readonly number[] = [3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13];

/** The numbers 1 … n² in Fisher–Yates order (from the last position down, j uniform in 0 … i). */
export function schulteGrid(n: number, random: () => number): number[] {
  const cells = Array.from({ length: n * n }, (_, i) => i + 1);
  for (let i = cells.length - 1; i > 0; i -= 1) {
    const j = Math.min(i, Math.max(0, Math.floor(random() * (i + 1))));
    [cells[i], cells[j]] = [cells[j], cells[i]];
  }
  return cells;
}

export function schulteExpectedSeconds(n: number): number {
  if (n === 3) return 12;
  if (n === 4) return 22;
  if (n === 5) return 35;
  return Math.round((55 * n * n) / 36);
}

export interface SchulteScore { accuracy: number; timeScore: number; score: number }

export function schulteScore(n: number, elapsedMs: number, wrong: number): SchulteScore {
  const total = n * n;
  const accuracy = Math.max(0, Math.round((total / Math.max(total + Math.max(0, wrong), 1)) * 100));
  const seconds = Math.max(elapsedMs / 1000, 1);
  const timeScore = Math.min(100, Math.max(40, Math.round((schulteExpectedSeconds(n) / seconds) * 100)));
  return { accuracy, timeScore, score: Math.round(accuracy * 0.7 + timeScore * 0.3) };
}

/** "0:07.3": minutes, whole seconds with two digits, tenths. */
export function schulteClock(ms: number): string {
  const tenths = Math.max(0, Math.floor(ms / 100));
  const minutes = Math.floor(tenths / 600);
  const seconds = Math.floor((tenths % 600) / 10);
  return `${minutes}:${String(seconds).padStart(2, '0')}.${tenths % 10}`;
}

/** The best time as seconds with one decimal: "7.3s". */
export function schulteBestLabel(ms: number): string {
  return `${(Math.floor(ms / 100) / 10).toFixed(1)}s`;
}

/** Number size: about 54 % of the screen height per row (45 % from 11×11), within the bounds of its table size. */
export function schulteFontPx(n: number, screenHeight: number): number {
  const big = n >= 11;
  const px = ((big ? 0.45 : 0.54) * screenHeight) / n;
  return Math.round(Math.min(big ? 32 : 92, Math.max(big ? 16 : 22, px)));
}

export function buildSchulteRecord(n: number, elapsedMs: number, wrong: number, now: number): Record<string, unknown> {
  const { score } = schulteScore(n, elapsedMs, wrong);
  return {
    id: now, date: turkishShortDate(now), module: 'Schulte Tablosu', title: `${n}×${n} Schulte`, wpm: 0, comp: null,
    eyeAccuracy: score, attentionScore: score, wrongCount: wrong, duration: Math.round(elapsedMs / 1000), size: n, color: '#67e8f9',
  };
}
