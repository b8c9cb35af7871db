// The starter pool of self-chosen practice. Each starter text is a short
// retelling of a story of the main library (of another band): it brings five
// questions of its own and copies five from its source text, with the
// retelling's character names swapped in.

import type { Question, ReadingText } from '../../ui/content/types';
import type { SourceText } from './source';

// Correct-answer positions per question, so that a starter's answers are not
// all at the same place. Text i of a band uses pattern (i + band offset) mod 10.
export const ANSWER_PATTERNS: readonly (readonly number[])[] = [
  [0, 2, 1, 3, 0], [2, 0, 3, 1, 2], [1, 3, 0, 2, 1], [3, 1, 2, 0, 3], [0, 3, 1, 2, 0],
  [1, 0, 2, 3, 1], [2, 1, 3, 0, 2], [3, 2, 0, 1, 3], [0, 1, 3, 2, 0], [2, 3, 1, 0, 2],
];
export const BAND_PATTERN_OFFSET: Record<string, number> = { '4-5': 0, '6-7': 3, '8': 6 };

const FACT_TYPES = new Set(['kim', 'ne', 'nerede', 'ne_zaman', 'neden', 'nasil']);
const ID_PREFIX: Record<string, string> = { '4-5': 'manual-45-', '6-7': 'manual-67-', '8': 'manual-8-' };

function escapeRegExp(s: string): string {
  return s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

/** Replaces whole names only: "Ali" is swapped in "Ali'nin" but not inside "Alişan". */
export function applyRenames(value: string, renames: ReadonlyArray<readonly [string, string]>): string {
  let out = value;
  for (const [from, to] of renames) {
    const re = new RegExp(`(?<![\\p{L}\\p{M}])${escapeRegExp(from)}(?![\\p{L}\\p{M}])`, 'gu');
    out = out.replace(re, () => to);
  }
  return out;
}

function renameQuestion(q: Question, renames: ReadonlyArray<readonly [string, string]>): Question {
  const copy: Question = structuredClone(q);
  copy.q = applyRenames(copy.q, renames);
  if (copy.opts) copy.opts = copy.opts.map((o) => applyRenames(o, renames));
  return copy;
}

/** Moves each multiple-choice answer to the position its pattern asks for. */
export function rebalanceAnswers(questions: Question[], pattern: readonly number[]): Question[] {
  return questions.map((q, k) => {
    if (q.type !== 'mc' || !Array.isArray(q.opts) || typeof q.a !== 'number') return q;
    const target = pattern[k % 5];
    if (target === q.a || target >= q.opts.length) return q;
    const opts = [...q.opts];
    [opts[q.a], opts[target]] = [opts[target], opts[q.a]];
    return { ...q, opts, a: target };
  });
}

export function findStarterSource(starter: ReadingText, main: Record<string, SourceText[]>): ReadingText | undefined {
  const band = main[starter.sourceGrade ?? ''] ?? [];
  const byTitle = starter.adaptationOf ? band.find((s) => s.record.title === starter.adaptationOf) : undefined;
  if (byTitle) return byTitle.record;
  if (!starter.sourceFamilyId) return undefined;
  const sameFamily = (s: SourceText) => s.record.sourceFamilyId === starter.sourceFamilyId;
  return (band.find(sameFamily) ?? Object.values(main).flat().find(sameFamily))?.record;
}

/**
 * Builds the starter records of one band in ORDER order. `copiedFrom` tells the
 * audit how many questions each text received from its source.
 */
export function buildStarterBand(grade: string, starters: SourceText[], main: Record<string, SourceText[]>): Array<{ record: ReadingText; copied: number; source?: ReadingText }> {
  const offset = BAND_PATTERN_OFFSET[grade] ?? 0;
  return starters.map((s, i) => {
    const own = structuredClone(s.record);
    const source = findStarterSource(own, main);
    let questions = own.questions;
    let copied = 0;
    const positions = s.copyQuestions;
    if (source && positions && positions.length === 5 && positions.every((p) => p <= source.questions.length)) {
      const copies = positions.map((p) => {
        const q = renameQuestion(source.questions[p - 1], s.renames);
        q.textSpecific = true;
        q.editorialReview = { scope: 'copied from the source text', sourceGrade: own.sourceGrade, sourceTitle: source.title, sourceQuestion: p };
        return q;
      });
      questions = [...questions, ...copies];
      copied = copies.length;
    }
    questions = questions.map((q) => (q.skill === 'metni_anlama' && FACT_TYPES.has(String(q.questionType)) ? { ...q, reportCategory: 'besn1k' } : q));
    questions = rebalanceAnswers(questions, ANSWER_PATTERNS[(i + offset) % 10]);

    const family = own.sourceFamilyId ?? source?.sourceFamilyId;
    const record: ReadingText = {
      title: own.title,
      id: own.id ?? `${ID_PREFIX[grade] ?? 'manual-'}${String(i + 1).padStart(3, '0')}`,
      grade,
      wordCount: own.wordCount,
      lines: own.lines,
      questions,
      studentSuitability: own.studentSuitability,
      contentType: 'olay_orgulu',
      ...(family ? { sourceFamilyId: family } : {}),
      questionMix: own.questionMix,
      sourceGrade: own.sourceGrade,
      adaptationOf: own.adaptationOf,
      manualOnly: true,
      dailyEligible: false,
      assessmentEligible: false,
      manualPoolRole: 'starter',
    };
    for (const [k, v] of Object.entries(own)) if (!(k in record) && k !== 'decisionEligible') record[k] = v;
    return { record, copied, source };
  });
}
