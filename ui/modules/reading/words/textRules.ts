// Speed-comprehension balance, missing letters and the two habit drills: pure rules.

/** Words per minute over a reading time; 0 without time. */
export function speedOf(words: number, ms: number): number {
  return ms > 0 && Number.isFinite(ms) ? Math.round(words / (ms / 60000)) : 0;
}

/** Closeness to the target speed; faster than the target is never penalised. */
export function speedScore(speed: number, target: number): number {
  const ratio = target > 0 ? Math.min(1, speed / target) : 1;
  return ratio >= 0.85 ? 100 : ratio >= 0.7 ? 75 : ratio >= 0.5 ? 50 : 25;
}

/** Comprehension weighs 60 %, speed closeness 40 %. */
export function blendedScore(comp: number, speed: number, target: number): number {
  return Math.round(comp * 0.6 + speedScore(speed, target) * 0.4);
}

export const BALANCE_TARGET = { min: 80, max: 500, step: 10, initial: 150 } as const;

// Word characters of the missing-letters rule: Latin letters, digits, underscore, the
// Turkish letters and Latin-1 Supplement to Latin Extended-B (â, î, û …).
const WORD_CHAR = 'A-Za-z0-9_ğüşıöçĞÜŞİÖÇ\\u00C0-\\u024F';
const CLOZE_SHAPE = new RegExp(`^([${WORD_CHAR}]+)([^${WORD_CHAR}]*)$`, 'u');
const VOWEL = /[aeıioöuüAEIİOÖUÜ]/u;

/** The word with the vowels inside its core dotted out, or unchanged where the rule does not apply. */
export function clozeWord(word: string): string {
  const m = CLOZE_SHAPE.exec(word);
  if (!m) return word;
  const chars = [...m[1]];
  if (chars.length <= 2) return word;
  const inner = chars.slice(1, -1);
  if (!inner.some((c) => VOWEL.test(c))) return word;
  return chars[0] + inner.map((c) => (VOWEL.test(c) ? '.' : c)).join('') + chars[chars.length - 1] + m[2];
}

export interface ClozeWord { text: string; altered: boolean }

/** Every second word of a paragraph (counted from its start) is a candidate. */
export function clozeParagraph(paragraph: string): ClozeWord[] {
  return String(paragraph ?? '').split(' ').map((w, i) => {
    if (i % 2 === 0) return { text: w, altered: false };
    const c = clozeWord(w);
    return { text: c, altered: c !== w };
  });
}

// ---------------------------------------------------------------- regression drill

export const FADE_STEPS = 15;
export const REGRESS_PRESETS: readonly number[] = Object.freeze([20, 40, 60, 100, 150, 200, 300, 400]);

export interface RegressRange { min: number; max: number; step: number; presets: number[] }

export function regressRange(ceiling: number | null): RegressRange {
  const max = ceiling === null ? 700 : Math.min(700, ceiling);
  return { min: 20, max, step: max < 700 ? 1 : 10, presets: REGRESS_PRESETS.filter((p) => ceiling === null || p <= ceiling) };
}

export function regressStartSpeed(routeSpeed: number, ceiling: number | null): number {
  const r = regressRange(ceiling);
  return Math.max(r.min, Math.min(r.max, routeSpeed));
}

/** One of the 15 fading steps of a word; whole ms when a ceiling applies. */
export function fadeStepMs(speed: number, ceiling: number | null): number {
  const ms = 60000 / Math.max(1, speed) / FADE_STEPS;
  return ceiling === null ? ms : Math.ceil(ms);
}

/** Opacity and blur (px) of a word after k of its 15 steps. */
export function fadeLook(k: number): { opacity: number; blur: number } {
  const opacity = Math.max(0, 1 - k / FADE_STEPS);
  return { opacity, blur: opacity < 0.8 ? (1 - opacity) * 4 : 0 };
}

export function typedWords(text: string): string[] {
  const t = String(text ?? '').replace(/\s+/g, ' ').trim();
  return t === '' ? [] : t.split(' ');
}

export const OWN_TEXT_TITLE = 'Ozel Metin';

export function perSecondLine(speed: number, words: number): string {
  const per = (speed / 60).toFixed(1);
  return `Saniyede ~${per} kelime kaybolacak.${words > 0 ? ` Toplam ${words} kelime.` : ''}`;
}

// ---------------------------------------------------------------- inner-voice drill

export const SYLLABLE_MS = 400;

export type RhythmMethod = 'sayi' | 'ninni' | 'harf';

export const RHYTHM_METHODS: readonly { id: RhythmMethod; label: string; name: string; syllables: readonly string[] }[] = Object.freeze([
  { id: 'sayi', label: '1-2-3-4', name: 'Sayı say', syllables: ['1', '2', '3', '4'] },
  { id: 'ninni', label: 'la-la-la', name: 'Ninni söyle', syllables: ['la', 'la', 'la', 'la'] },
  { id: 'harf', label: 'A-B-C-D', name: 'Harf say', syllables: ['A', 'B', 'C', 'D'] },
]);

/** A two-word group lasts two words' time at the speed. */
export function subvocalTickMs(speed: number): number {
  return (60000 / Math.max(1, speed)) * 2;
}

export function syllableIndex(elapsedMs: number): number {
  return Math.floor(Math.max(0, elapsedMs) / SYLLABLE_MS) % 4;
}
