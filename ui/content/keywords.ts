// Word lists of the keyword rounds. The lists live as plain files, one word a
// line, so that an editor can correct one without touching code.

import functionWords from '../../assets/words/function-words.txt?raw';
import commonAdjectives from '../../assets/words/common-adjectives.txt?raw';
import distractorsEvent from '../../assets/words/distractors-event.txt?raw';
import distractorsInfo from '../../assets/words/distractors-info.txt?raw';

export function parseWordList(raw: string): readonly string[] {
  return Object.freeze(raw.replace(/^\uFEFF/, '').split(/\r?\n/).map((w) => w.trim().normalize('NFC')).filter((w) => w && !w.startsWith('#')));
}

/** Never a keyword: conjunctions, pronouns, particles, question words. */
export const KEYWORD_FUNCTION_WORDS = parseWordList(functionWords);
/** Never a keyword: everyday adjectives of size, colour, age and quality. */
export const KEYWORD_COMMON_ADJECTIVES = parseWordList(commonAdjectives);
/** Distractors for narrative texts: science and technology terms. */
export const KEYWORD_DISTRACTORS_EVENT = parseWordList(distractorsEvent);
/** Distractors for informational texts: everyday objects and places. */
export const KEYWORD_DISTRACTORS_INFO = parseWordList(distractorsInfo);

export const KEYWORD_ROUND_COUNT = 10;

// ------------------------------------------------------------ keyword rounds

const NEVER_KEYWORD: ReadonlySet<string> = new Set([...KEYWORD_FUNCTION_WORDS, ...KEYWORD_COMMON_ADJECTIVES]);

function joinedParagraphs(text: { lines?: unknown } | string | null | undefined): string {
  if (typeof text === 'string') return text;
  const lines = Array.isArray(text?.lines) ? (text!.lines as unknown[]) : [];
  return lines.filter((l): l is string => typeof l === 'string').join(' ');
}

/** Every word of the text as the rounds see it, before any word list is applied. */
function rawTokens(text: { lines?: unknown } | string | null | undefined): string[] {
  return joinedParagraphs(text)
    .normalize('NFC')
    .toLocaleLowerCase('tr-TR')
    // An apostrophe separates a name from its suffix ("Ankara'ya" gives "ankara" and "ya").
    .replace(/[’']/g, ' ')
    // Any letter outside the Turkish alphabet (â, î, digits, marks) splits a word.
    .replace(/[^a-zçğıöşü\s-]/g, ' ')
    .split(/\s+/)
    .map((t) => t.replace(/^-+|-+$/g, ''))
    .filter((t) => t !== '');
}

/** Content words of a text: 3 to 18 letters, never a function word or a common adjective. */
export function keywordTokens(text: { lines?: unknown } | string | null | undefined): string[] {
  return rawTokens(text).filter((t) => t.length >= 3 && t.length <= 18 && !NEVER_KEYWORD.has(t));
}

/** The n most frequent content words; of equally frequent ones the one met first comes first. */
export function extractKeywords(text: { lines?: unknown } | string | null | undefined, n: number = KEYWORD_ROUND_COUNT): string[] {
  const count = new Map<string, number>();
  for (const t of keywordTokens(text)) count.set(t, (count.get(t) ?? 0) + 1);
  // Map keeps first-occurrence order, and the sort is stable.
  return [...count.entries()].sort((a, b) => b[1] - a[1]).slice(0, Math.max(0, Math.floor(n))).map(([w]) => w);
}

export interface KeywordRound { target: string; choices: string[] }

function shuffled<T>(list: readonly T[], random: () => number): T[] {
  const out = list.slice();
  for (let i = out.length - 1; i > 0; i -= 1) {
    const r = random();
    const j = Math.min(i, Math.floor((Number.isFinite(r) && r >= 0 ? r : 0) * (i + 1)));
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}

/**
 * Rounds of three choices: one of the text's keywords and two words that never occur in
 * the text. `random` is injected so that a test can fix the shuffles.
 */
export function buildKeywordRounds(text: { lines?: unknown } | string | null | undefined, n: number = KEYWORD_ROUND_COUNT, random: () => number = Math.random): KeywordRound[] {
  const targets = extractKeywords(text, n);
  const seen = new Set([...rawTokens(text), ...targets]);
  const pool = [...new Set([...KEYWORD_DISTRACTORS_EVENT, ...KEYWORD_DISTRACTORS_INFO])].filter((w) => !seen.has(w));
  const distractors = shuffled(pool, random).slice(0, 2 * targets.length);
  return targets.map((target, i) => ({
    target,
    choices: shuffled([target, ...distractors.slice(2 * i, 2 * i + 2)], random),
  }));
}
