// Meaning groups: the text a student works on, its sentences, the natural cut of a sentence
// into meaning groups, and the three choices of a round. Pure rules.
import { getPhraseGroupEntry, type ListedText, type PhraseGroupEntry } from '../../../content';
import type { SessionRecord } from '../../../store';
import { shuffled, type Random } from './tachoRules';

export const PHRASE_MODULE = 'Anlam Grupları';
export const SENTENCE_LIMIT = 10;

export type PhraseSourceMode = 'homework_manual_pool' | 'completed_familiar_text' | 'ten_text_training_pool';

export interface PhraseSourceEntry {
  title: string;
  /** Practice sentences: reading items of at least two groups and five words. */
  items: string[][];
  readingItems: string[][];
  fullText: string;
  familiar: boolean;
  sourceMode: PhraseSourceMode;
}

const collapse = (s: string) => s.replace(/\s+/g, ' ').trim();

function linesOf(text: { lines?: unknown } | null | undefined): string[] {
  return Array.isArray(text?.lines) ? (text!.lines as unknown[]).filter((l): l is string => typeof l === 'string') : [];
}

/**
 * Position of the text to open: under homework the assigned one (the list holds only it);
 * otherwise the first text not used in an earlier session, and once all are used the
 * next one in turn.
 */
export function phraseSelectSource(texts: readonly Pick<ListedText, 'title'>[], sessions: readonly unknown[] | null | undefined, homework = false): number {
  if (texts.length === 0) return -1;
  if (homework) return 0;
  const earlier = (Array.isArray(sessions) ? sessions : []).filter(
    (s): s is SessionRecord => !!s && typeof s === 'object' && (s as SessionRecord).module === PHRASE_MODULE,
  );
  const used = new Set(earlier.map((s) => s.sourceTitle).filter((t): t is string => typeof t === 'string'));
  const fresh = texts.findIndex((t) => !used.has(t.title));
  return fresh >= 0 ? fresh : earlier.length % texts.length;
}

/** The body's sentences: runs ending in . ! ? (a last run without a mark counts too). */
export function phraseSentenceList(lines: readonly unknown[]): string[] {
  const body = collapse((Array.isArray(lines) ? lines : []).filter((l): l is string => typeof l === 'string').join(' '));
  const out: string[] = [];
  for (const m of body.matchAll(/[^.!?]+[.!?]+|[^.!?]+$/g)) {
    const s = m[0].trim();
    // A run of marks and blanks alone has no word to read.
    if (/[\p{L}\p{N}]/u.test(s)) out.push(s);
  }
  return out;
}

const CONJUNCTIONS = new Set(['ama', 'ancak', 'fakat', 'çünkü', 'böylece', 'üstelik', 'oysa']);
const CLOSING_SUFFIXES = ['ınca', 'ince', 'unca', 'ünce', 'ken', 'madan', 'meden', 'dığında', 'diğinde', 'duğunda', 'düğünde', 'dığına', 'diğine', 'duğuna', 'düğüne'];
const POSTPOSITIONS = new Set(['için', 'rağmen', 'sonra', 'önce', 'birlikte', 'karşı', 'doğru', 'göre']);

export function cleanWord(word: string | undefined): string {
  return (word ?? '').toLocaleLowerCase('tr-TR').replace(/[^a-zçğıöşü]/g, '');
}

export function longestGroup(grade: string): number {
  return grade === '4-5' ? 6 : grade === '6-7' ? 7 : 8;
}

function closesAfter(word: string, next: string | undefined): boolean {
  if (/[,;:]$/.test(word)) return true;
  const c = cleanWord(word);
  if (CLOSING_SUFFIXES.some((s) => c.endsWith(s))) return true;
  return POSTPOSITIONS.has(c) && !POSTPOSITIONS.has(cleanWord(next));
}

/** A sentence cut into natural meaning groups of at most the band's longest length. */
export function phraseSplitNaturalSentence(sentence: string, grade: string): string[] {
  const words = collapse(String(sentence ?? '')).split(' ').filter(Boolean);
  if (words.length === 0) return [];
  if (words.length <= 3) return [words.join(' ')];
  if (words.length === 4) return [words.slice(0, 2).join(' '), words.slice(2).join(' ')];
  const max = longestGroup(grade);
  const groups: string[][] = [];
  let cur: string[] = [];
  const close = () => { if (cur.length > 0) groups.push(cur); cur = []; };
  words.forEach((w, i) => {
    if (CONJUNCTIONS.has(cleanWord(w)) && cur.length >= 2) close();
    cur.push(w);
    if (cur.length >= 2 && closesAfter(w, words[i + 1])) { close(); return; }
    if (cur.length >= max) {
      const remaining = words.length - (i + 1);
      if ((remaining === 1 || remaining === 2) && cur.length >= 4) {
        const last = cur.pop()!;
        close();
        cur = [last];
      } else {
        close();
      }
    }
  });
  close();
  if (groups.length > 1 && groups[groups.length - 1].length === 1) {
    const tail = groups.pop()!;
    groups[groups.length - 1].push(...tail);
  }
  while (groups.length > 4) {
    let best = 0;
    for (let k = 1; k < groups.length - 1; k += 1) {
      if (groups[k].length + groups[k + 1].length < groups[best].length + groups[best + 1].length) best = k;
    }
    groups.splice(best, 2, [...groups[best], ...groups[best + 1]]);
  }
  return groups.map((g) => g.join(' '));
}

const wordCount = (groups: readonly string[]) => groups.join(' ').split(/\s+/).filter(Boolean).length;

export function isPracticeItem(groups: readonly string[]): boolean {
  return groups.length >= 2 && wordCount(groups) >= 5;
}

export interface SourceContext {
  grade: string;
  homework: boolean;
  /** The prepared entry lookup; the library's by default. */
  preparedEntry?: (text: ListedText, grade: string) => PhraseGroupEntry | null;
}

/** The working material of one text: prepared groups when they still fit, else computed ones. */
export function phraseMakeSourceEntry(text: ListedText, ctx: SourceContext): PhraseSourceEntry {
  const lines = linesOf(text);
  const band = typeof text.gradeKey === 'string' && text.gradeKey !== '' ? text.gradeKey : ctx.grade;
  let prepared: PhraseGroupEntry | null = null;
  try { prepared = (ctx.preparedEntry ?? ((t, g) => getPhraseGroupEntry(t, g)))(text, band); } catch { prepared = null; }
  const readingItems = prepared
    ? prepared.items.map((s) => s.map((g) => g.trim()).filter(Boolean)).filter((s) => s.length > 0)
    : phraseSentenceList(lines).slice(0, SENTENCE_LIMIT).map((s) => phraseSplitNaturalSentence(s, band)).filter((s) => s.length > 0);
  const familiar = text.manualPoolRole === 'completed_daily';
  return {
    title: text.title,
    items: readingItems.filter(isPracticeItem),
    readingItems,
    fullText: collapse(lines.join(' ')),
    familiar,
    sourceMode: ctx.homework ? 'homework_manual_pool' : familiar ? 'completed_familiar_text' : 'ten_text_training_pool',
  };
}

const PATTERNS: readonly (readonly number[] | 'all')[] = [[1, 3, 2], [2, 1, 3], [1], [2], [3], 'all'];

function cutBy(words: readonly string[], pattern: readonly number[] | 'all'): string {
  if (pattern === 'all') return words.join(' ');
  const out: string[] = [];
  let at = 0;
  for (let k = 0; at < words.length; k += 1) {
    const size = pattern[k % pattern.length];
    out.push(words.slice(at, at + size).join(' '));
    at += size;
  }
  return out.join(' / ');
}

/** Three choices for a sentence, the natural grouping at `target` (0, 1 or 2). */
export function phraseOptions(groups: readonly string[], target: number): { options: string[]; correct: number } {
  const correct = groups.join(' / ');
  const words = groups.join(' ').split(/\s+/).filter(Boolean);
  const alternatives: string[] = [];
  for (const p of PATTERNS) {
    const alt = cutBy(words, p);
    if (alt !== correct && !alternatives.includes(alt)) alternatives.push(alt);
    if (alternatives.length === 2) break;
  }
  const at = Math.max(0, Math.min(alternatives.length, Math.trunc(target)));
  alternatives.splice(at, 0, correct);
  return { options: alternatives, correct: at };
}

/** Places of the right answer for n sentences: each place equally often, in random order. */
export function targetPositions(n: number, random: Random): number[] {
  return shuffled(Array.from({ length: Math.max(0, n) }, (_, i) => i % 3), random);
}

export function phraseTextPx(grade: string): number {
  return grade === '4-5' ? 20 : grade === '6-7' ? 18 : 17;
}

export function phraseComp(score: number, practice: number): number {
  return Math.round((score / Math.max(1, practice)) * 100);
}
