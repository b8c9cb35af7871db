// Word hunt: the clickable tokens of a text, the targets of each mode and the letter the
// programme picks by itself. Pure rules.
import type { Random } from './tachoRules';

export type HuntMode = 'random' | 'starts' | 'contains';

export const HUNT_LETTERS: readonly string[] = Object.freeze([
  'a', 'b', 'c', 'ç', 'd', 'e', 'f', 'g', 'ğ', 'h', 'ı', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'ö', 'p', 'r', 's', 'ş', 't', 'u', 'ü', 'v', 'y', 'z',
]);
export const HUNT_COUNTS: readonly number[] = Object.freeze([5, 7, 10, 15]);
export const PROGRAMME_TARGETS = 15;
export const NO_TARGETS = 'Bu metinde uygun hedef bulunamadı. Başka bir metin seçelim.';

export const upperLetter = (l: string) => l.toLocaleUpperCase('tr-TR');

export const HUNT_MODES: readonly { id: HuntMode; icon: string; name: string }[] = Object.freeze([
  { id: 'random', icon: '🎲', name: 'Rastgele Kelimeler' },
  { id: 'starts', icon: '🔤', name: 'Harfle Başlayan' },
  { id: 'contains', icon: '🔍', name: 'Harf İçeren' },
]);

export function huntDescription(mode: HuntMode, count: number, letter: string): string {
  if (mode === 'random') return `Metinden ${count} rastgele kelime bul`;
  return `"${upperLetter(letter)}" ${mode === 'starts' ? 'harfiyle başlayan kelimeleri bul' : 'harfi içeren kelimeleri bul'}`;
}

export function normalizeHuntMode(v: unknown): HuntMode {
  return v === 'starts' || v === 'contains' ? v : 'random';
}

export type HuntToken = { kind: 'word'; word: string; clean: string; idx: number; key: string } | { kind: 'break'; key: string };

/** Words of the text in order with a break between paragraphs (and for an empty one). */
export function huntTokens(lines: readonly unknown[]): HuntToken[] {
  const out: HuntToken[] = [];
  let idx = 0;
  const paras = Array.isArray(lines) ? lines : [];
  paras.forEach((p, pi) => {
    const words = typeof p === 'string' ? p.split(/\s+/).filter(Boolean) : [];
    if (pi > 0 || words.length === 0) out.push({ kind: 'break', key: `b${pi}` });
    for (const word of words) {
      // The general lower case on purpose: a capital I becomes i, as the letter choices expect.
      out.push({ kind: 'word', word, clean: word.replace(/[.,!?;:"']/g, '').toLowerCase(), idx, key: `w${idx}` });
      idx += 1;
    }
  });
  return out;
}

type WordToken = Extract<HuntToken, { kind: 'word' }>;
const wordsOf = (tokens: readonly HuntToken[]) => tokens.filter((t): t is WordToken => t.kind === 'word');

export function wordKey(word: string): string {
  return word.replace(/[^\p{L}\p{N}]/gu, '').toLocaleLowerCase('tr-TR');
}

/** Words whose key occurs once in the text, in text order. */
export function singleOccurrenceWords(tokens: readonly HuntToken[]): WordToken[] {
  const words = wordsOf(tokens);
  const counts = new Map<string, number>();
  for (const w of words) { const k = wordKey(w.word); if (k) counts.set(k, (counts.get(k) ?? 0) + 1); }
  return words.filter((w) => { const k = wordKey(w.word); return k !== '' && counts.get(k) === 1; });
}

/** Random targets spread evenly: one from each of `count` equal blocks of the candidates. */
export function randomTargets(tokens: readonly HuntToken[], count: number, random: Random): number[] {
  const candidates = singleOccurrenceWords(tokens);
  const u = candidates.length;
  const n = Math.min(Math.max(0, Math.trunc(count)), u);
  const out: number[] = [];
  for (let i = 0; i < n; i += 1) {
    const lo = Math.floor((i * u) / n);
    const hi = Math.floor(((i + 1) * u) / n);
    const at = lo + Math.min(hi - lo - 1, Math.floor(random() * (hi - lo)));
    out.push(candidates[at].idx);
  }
  return out;
}

export function letterMatches(tokens: readonly HuntToken[], mode: 'starts' | 'contains', letter: string): number[] {
  return wordsOf(tokens).filter((w) => (mode === 'starts' ? w.clean.startsWith(letter) : w.clean.includes(letter))).map((w) => w.idx);
}

/** The letter whose match count comes nearest the target count (the larger count on a tie). */
export function autoLetter(tokens: readonly HuntToken[], mode: 'starts' | 'contains', target: number): string | null {
  const counted = HUNT_LETTERS.map((letter) => ({ letter, n: letterMatches(tokens, mode, letter).length }));
  let keep = counted.filter((c) => c.n >= 3 && c.n <= Math.max(15, target + 5));
  if (keep.length === 0) keep = counted.filter((c) => c.n >= 1);
  if (keep.length === 0) return null;
  keep.sort((a, b) => Math.abs(a.n - target) - Math.abs(b.n - target) || b.n - a.n || a.letter.localeCompare(b.letter, 'tr-TR'));
  return keep[0].letter;
}

export function huntTargets(tokens: readonly HuntToken[], mode: HuntMode, count: number, letter: string | null, random: Random): number[] {
  if (mode === 'random') return randomTargets(tokens, count, random);
  return letter ? letterMatches(tokens, mode, letter) : [];
}

export function huntAccuracy(found: number, targets: number): number {
  return targets > 0 ? Math.round((found / targets) * 100) : 0;
}

export function huntBadge(pct: number): string {
  return pct >= 90 ? '🏆' : pct >= 70 ? '🌟' : pct >= 50 ? '👍' : '💪';
}
