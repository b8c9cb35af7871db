// What the reading screens take from the programme: levels, the question tally,
// validated readings, the text choice of measurements, the exposure list, today's plan
// and the selected day. Held in one object so a test can put a rule of its own in.
import type { SessionRecord, StudentData, StudentRecord } from '../../store';
import { getTexts, type Question, type ReadingText } from '../../content';
import { smartAssessmentTextIndex, smartDecisionTextIndex, smartRecordTextExposure } from '../../content/selection';
import { LEVELS, buildQuestionSkillStats, getLevel, getValidatedReadingSessions, type ReadingLevel } from '../../program/levels';
import { buildSmartReadingPlan } from '../../program/plan';
import { smartGetSelectedDay } from '../../program/dailyProgress';
import { storedSelectedDay } from '../../program/readers';

export type LevelInfo = ReadingLevel;
export const READING_LEVELS = LEVELS;

export type SkillTally = Record<string, { correct: number; total: number }>;
export type QuizAnswer = number | boolean | undefined;

export interface ReadingProgramLinks {
  getLevel(wpm: number): LevelInfo;
  buildQuestionSkillStats(questions: readonly Question[], answers: readonly QuizAnswer[]): SkillTally;
  getValidatedReadingSessions(sessions: readonly SessionRecord[]): SessionRecord[];
  smartAssessmentTextIndex(student: StudentRecord | null, sd: StudentData | null, grade: string): number;
  smartDecisionTextIndex(student: StudentRecord | null, sd: StudentData | null, preferredIndex: number, excludedIndices: number[]): number;
  smartRecordTextExposure(text: ReadingText | null, grade?: string): void;
  /** Titles today's programme plan gives to its steps (left out of self-chosen reading). */
  plannedTitles(student: StudentRecord | null, sd: StudentData | null): string[];
  /** The programme day a measurement belongs to. */
  selectedDay(student: StudentRecord | null): number;
}

const noSessions: StudentData = { sessions: [], level: null };

function todaysTitles(student: StudentRecord | null, sd: StudentData | null): string[] {
  if (!student) return [];
  const plan = buildSmartReadingPlan(student, sd ?? noSessions, smartGetSelectedDay(student));
  // Step positions address the band's list with its lower bands, as programme steps open it.
  const list = getTexts(typeof student.grade === 'string' && student.grade ? student.grade : '4-5', [], true);
  const out: string[] = [];
  for (const step of plan.steps) {
    if (typeof step.textIndex !== 'number' || list.length === 0) continue;
    const t = list[((step.textIndex % list.length) + list.length) % list.length];
    if (t && !out.includes(t.title)) out.push(t.title);
  }
  return out;
}

export const readingProgram: ReadingProgramLinks = {
  getLevel: (wpm) => getLevel(wpm),
  buildQuestionSkillStats: (qs, as) => buildQuestionSkillStats(qs, as),
  getValidatedReadingSessions: (list) => getValidatedReadingSessions(list),
  smartAssessmentTextIndex: (s, sd, grade) => smartAssessmentTextIndex(s, sd ?? noSessions, grade),
  smartDecisionTextIndex: (s, sd, preferred, excluded) => smartDecisionTextIndex(s, sd ?? noSessions, preferred, excluded),
  smartRecordTextExposure: (text, grade) => { smartRecordTextExposure(text, grade); },
  plannedTitles: todaysTitles,
  // Read from the stored values only: opening a measurement must not refresh the day state.
  selectedDay: (s) => storedSelectedDay(s),
};

export function linkReadingProgram(links: Partial<ReadingProgramLinks>): void {
  Object.assign(readingProgram, links);
}

export function levelOf(wpm: number): LevelInfo {
  try {
    const l = readingProgram.getLevel(wpm);
    if (l && typeof l.key === 'string') return l;
  } catch { /* falls back to the table */ }
  return LEVELS.find((l) => wpm >= l.min && wpm < l.max) ?? LEVELS[LEVELS.length - 1];
}

export function recordExposure(text: ReadingText | null, grade?: string): void {
  try { readingProgram.smartRecordTextExposure(text, grade); } catch { /* exposure is best effort */ }
}
