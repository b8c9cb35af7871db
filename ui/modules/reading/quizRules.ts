// Scoring and the answer draft of the comprehension quiz, apart from the screen.
import type { Question } from '../../content';
import { persistentStore, sessionStore, parseJSON, writeJSON, isPlainObject, storedSessionCount, type GuardedStore } from '../../store';
import type { QuizAnswer } from './programLinks';

export function isAnswered(q: Question, a: QuizAnswer): boolean {
  return validAnswer(q, a);
}

export function validAnswer(q: Question | undefined, a: unknown): a is number | boolean {
  if (!q) return false;
  if (q.type === 'tf') return typeof a === 'boolean';
  const n = Array.isArray(q.opts) ? q.opts.length : 0;
  return typeof a === 'number' && Number.isInteger(a) && a >= 0 && a < n;
}

export function countCorrect(questions: readonly Question[], answers: readonly QuizAnswer[]): number {
  return questions.reduce((sum, q, i) => sum + (answers[i] !== undefined && answers[i] === q.a ? 1 : 0), 0);
}

/** Whole percent; no questions give NaN, which no exercise saves. */
export function comprehensionPercent(correct: number, total: number): number {
  return total > 0 ? Math.round((correct / total) * 100) : Number.NaN;
}

export function scoreTone(pct: number): 'good' | 'fair' | 'low' {
  if (pct >= 80) return 'good';
  if (pct >= 70) return 'fair';
  return 'low';
}

/** Stores the answers with the revision tag of every question they belong to. */
export function saveDraft(key: string, questions: readonly Question[], answers: readonly QuizAnswer[], store: GuardedStore = persistentStore): boolean {
  const draft: Record<string, unknown> = {};
  const revisions: Record<string, string> = {};
  answers.forEach((a, i) => {
    if (a === undefined) return;
    draft[String(i)] = a;
    const rev = questions[i]?.contentRevision;
    if (typeof rev === 'string') revisions[String(i)] = rev;
  });
  draft._contentRevisions = revisions;
  return writeJSON(key, draft, store);
}

/**
 * Answers of a stored draft that still fit: the question exists, its revision tag (if it
 * has one) is the one the answer was given under, and the value is a valid answer.
 */
export function restoreDraft(key: string, questions: readonly Question[], store: GuardedStore = persistentStore): QuizAnswer[] {
  const out: QuizAnswer[] = questions.map(() => undefined);
  const raw = parseJSON(store.get(key));
  if (!isPlainObject(raw)) return out;
  const revisions = isPlainObject(raw._contentRevisions) ? raw._contentRevisions : {};
  questions.forEach((q, i) => {
    const k = String(i);
    if (!Object.prototype.hasOwnProperty.call(raw, k)) return;
    if (typeof q.contentRevision === 'string' && revisions[k] !== q.contentRevision) return;
    const a = raw[k];
    if (validAnswer(q, a)) out[i] = a;
  });
  return out;
}

export const QUESTION_STATS_KEY = 'smart_last_question_skill_stats';

/**
 * Whether a hand-over stored its record: an explicit true or false from the callback
 * decides; a callback that answers nothing counts as saved only if the shell stored a
 * record meanwhile.
 */
export function reportedStored(result: unknown, storedBefore: number): boolean {
  if (result === true) return true;
  if (result === false) return false;
  return storedSessionCount() > storedBefore;
}

/**
 * Hands a result over with its question tally waiting for the shell, and never leaves the
 * tally behind: the shell takes it into the record it stores, and whatever is still there
 * afterwards belongs to nothing and would be attached to the next session.
 */
export function saveWithTally(tally: unknown, save: () => unknown, store: GuardedStore = sessionStore): boolean {
  const before = storedSessionCount();
  try { writeJSON(QUESTION_STATS_KEY, tally, store); } catch { /* the tally is a bonus */ }
  try {
    return reportedStored(save(), before);
  } finally {
    store.remove(QUESTION_STATS_KEY);
  }
}
