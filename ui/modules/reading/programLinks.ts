// What the reading screens need from the programme core: levels, the question tally,
// validated readings and the text choice of measurements. The programme installs its
// own functions with `linkReadingProgram`; until then the plain versions below serve,
// which follow the same rules for levels and the tally and choose texts by position.
import { getSessionKind, persistentStore, sessionComprehension, smartStudentKey, type SessionRecord, type StudentData, type StudentRecord } from '../../store';
import { getTexts, normalizeQuestionReportCategory, type Question, type ReadingText } from '../../content';

export interface LevelInfo { key: string; label: string; min: number; max: number; color: string; icon: string; tip: string }

export const READING_LEVELS: readonly LevelInfo[] = Object.freeze([
  { key: 'baslangic', label: 'Başlangıç', min: 0, max: 130, color: '#34d399', icon: '🌱', tip: 'Temel teknikleri öğrenme aşaması.' },
  { key: 'gelisen', label: 'Gelişen', min: 130, max: 200, color: '#38bdf8', icon: '📗', tip: 'İyi bir temel var. Hız teknikleriyle ilerle.' },
  { key: 'orta', label: 'Orta', min: 200, max: 300, color: '#fbbf24', icon: '⭐', tip: 'Ortalamanın üstünde. Periferik görüşe odaklan.' },
  { key: 'ileri', label: 'İleri', min: 300, max: 450, color: '#fb923c', icon: '🚀', tip: 'Hızlı okuyucu. Anlama kalitesini koru.' },
  { key: 'uzman', label: 'Uzman', min: 450, max: 9999, color: '#a78bfa', icon: '⚡', tip: 'Üst düzey. İnce ayar tekniklerini uygula.' },
]);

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

function plainLevel(wpm: number): LevelInfo {
  const n = typeof wpm === 'number' ? wpm : Number.NaN;
  return READING_LEVELS.find((l) => n >= l.min && n < l.max) ?? READING_LEVELS[READING_LEVELS.length - 1];
}

function plainTally(questions: readonly Question[], answers: readonly QuizAnswer[]): SkillTally {
  const out: SkillTally = {};
  questions.forEach((q, i) => {
    const cat = normalizeQuestionReportCategory(q);
    const row = out[cat] ?? (out[cat] = { correct: 0, total: 0 });
    row.total += 1;
    if (answers[i] === q.a) row.correct += 1;
  });
  return out;
}

function plainValidated(sessions: readonly SessionRecord[]): SessionRecord[] {
  return sessions.filter((s) => s && s.invalidReading !== true && s.accepted !== false
    && getSessionKind(s) === 'assessment' && Number(s.wpm) > 0 && sessionComprehension(s) !== null);
}

/** The next position of the band's list, from the preferred one on, that is not excluded. */
function plainDecisionIndex(student: StudentRecord | null, _sd: StudentData | null, preferred: number, excluded: number[]): number {
  const n = getTexts(typeof student?.grade === 'string' ? student.grade : '4-5', []).length;
  if (n === 0) return Math.max(0, preferred);
  const start = ((Math.trunc(preferred) % n) + n) % n;
  for (let k = 0; k < n; k += 1) {
    const i = (start + k) % n;
    if (!excluded.includes(i)) return i;
  }
  return start;
}

/** The programme day the student chose, as the daily flow stores it; 1 when none. */
function storedSelectedDay(student: StudentRecord | null): number {
  const raw = persistentStore.get(`smart_daily_selected_day_${smartStudentKey(student)}`);
  const n = Number.parseInt(raw ?? '', 10);
  return Number.isInteger(n) && n >= 1 && n <= 60 ? n : 1;
}

export const readingProgram: ReadingProgramLinks = {
  getLevel: plainLevel,
  buildQuestionSkillStats: plainTally,
  getValidatedReadingSessions: plainValidated,
  smartAssessmentTextIndex: () => 0,
  smartDecisionTextIndex: plainDecisionIndex,
  smartRecordTextExposure: () => {},
  plannedTitles: () => [],
  selectedDay: storedSelectedDay,
};

export function linkReadingProgram(links: Partial<ReadingProgramLinks>): void {
  Object.assign(readingProgram, links);
}

/** The level, whatever a linked function returns. */
export function levelOf(wpm: number): LevelInfo {
  try {
    const l = readingProgram.getLevel(wpm);
    if (l && typeof l.key === 'string') return l;
  } catch { /* fall through */ }
  return plainLevel(wpm);
}

export function recordExposure(text: ReadingText | null, grade?: string): void {
  try { readingProgram.smartRecordTextExposure(text, grade); } catch { /* exposure is best effort */ }
}
