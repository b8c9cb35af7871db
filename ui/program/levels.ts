// Reading levels, grade speed bands and the reading metrics every programme rule
// starts from. Pure computations over a student record and a session list: the
// programme moves only on trustworthy readings, and these functions decide which
// stored sessions those are.
import { normalizeQuestionReportCategory } from '../content/library';
import {
  getSessionKind, isPlainObject, lxEnteredBaseline, sessionComprehension,
  type SessionRecord, type StudentRecord,
} from '../store';
import { SEVIYE_TESTI, lxMainProgramSession, sessionList, sessionMemoOf } from '../store/programWork';

// The classifiers and the Turkish case helper live with the records; callers keep
// finding them here.
export { SEVIYE_TESTI, lxMainProgramSession, lxMainProgramSessions, withSessionMemo } from '../store/programWork';
export { turkishLower } from '../store/turkishCase';

export interface ReadingLevel {
  key: string;
  label: string;
  min: number;
  max: number;
  color: string;
  icon: string;
  tip: string;
}

export const LEVELS: readonly ReadingLevel[] = Object.freeze([
  { key: 'baslangic', label: 'Başlangıç', min: 0, max: 130, color: '#34d399', icon: '🌱', tip: 'Temel teknikleri öğrenme aşaması.' },
  { key: 'gelisen', label: 'Gelişen', min: 130, max: 200, color: '#38bdf8', icon: '📗', tip: 'İyi bir temel var. Hız teknikleriyle ilerle.' },
  { key: 'orta', label: 'Orta', min: 200, max: 300, color: '#fbbf24', icon: '⭐', tip: 'Ortalamanın üstünde. Periferik görüşe odaklan.' },
  { key: 'ileri', label: 'İleri', min: 300, max: 450, color: '#fb923c', icon: '🚀', tip: 'Hızlı okuyucu. Anlama kalitesini koru.' },
  { key: 'uzman', label: 'Uzman', min: 450, max: 9999, color: '#a78bfa', icon: '⚡', tip: 'Üst düzey. İnce ayar tekniklerini uygula.' },
].map((l) => Object.freeze(l)));

export interface SpeedBand { safe: number; ideal: number; high: number }
export interface GradeSpeedBand extends SpeedBand { target: number }

export const GRADE_SPEED_BANDS: Readonly<Record<string, SpeedBand>> = Object.freeze({
  '2': { safe: 80, ideal: 95, high: 110 },
  '3': { safe: 100, ideal: 120, high: 150 },
  '4': { safe: 115, ideal: 135, high: 155 },
  '4-5': { safe: 120, ideal: 150, high: 170 },
  '5': { safe: 130, ideal: 155, high: 175 },
  '6': { safe: 140, ideal: 165, high: 190 },
  '6-7': { safe: 145, ideal: 175, high: 205 },
  '7': { safe: 150, ideal: 180, high: 210 },
  '8': { safe: 155, ideal: 190, high: 220 },
});

export const SMART_READING_CONFIG = Object.freeze({
  phase1Days: 10,
  minCompForSpeedUp: 70,
  lowComp: 60,
  strongComp: 85,
});

/** The comprehension floor of every programme reading. */
export const SMART_MIN_READING_COMPREHENSION = 70;

// ---------------------------------------------------------------- small numbers

export function toNumber(v: unknown): number | null {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (typeof v === 'string' && v.trim() !== '') {
    const n = Number(v);
    return Number.isFinite(n) ? n : null;
  }
  return null;
}

/** The level whose range holds the speed; anything out of every range is the top level. */
export function getLevel(wpm: unknown): ReadingLevel {
  const n = typeof wpm === 'number' ? wpm : Number.NaN;
  return LEVELS.find((l) => n >= l.min && n < l.max) ?? LEVELS[LEVELS.length - 1];
}

/**
 * The speed band of a grade: the given grade, else the student's, else "4-5". A grade
 * not in the table is tried by its part before the first "-" ("9-10" as "9").
 */
export function getGradeBand(grade?: unknown, student?: { grade?: unknown; targetWpm?: unknown } | null): GradeSpeedBand {
  const g = grade !== undefined && grade !== null && String(grade) !== ''
    ? String(grade)
    : student?.grade !== undefined && student?.grade !== null && String(student.grade) !== '' ? String(student.grade) : '4-5';
  const own = Object.prototype.hasOwnProperty.call(GRADE_SPEED_BANDS, g) ? GRADE_SPEED_BANDS[g] : undefined;
  const head = g.split('-')[0];
  const byHead = Object.prototype.hasOwnProperty.call(GRADE_SPEED_BANDS, head) ? GRADE_SPEED_BANDS[head] : undefined;
  const band = own ?? byHead ?? GRADE_SPEED_BANDS['4-5'];
  const target = toNumber(student?.targetWpm);
  return { ...band, target: target !== null && target !== 0 ? target : band.ideal };
}

/**
 * Nearest multiple of 5, halves up, never below 40. Products such as 150 × 1.05 carry
 * binary noise around the half, so the quotient is nudged before rounding.
 */
export function smartRound5(n: number): number {
  if (typeof n !== 'number' || !Number.isFinite(n)) return 40;
  const q = Math.floor(n / 5 + 0.5 + 1e-9);
  return Math.max(40, q * 5);
}

export function wpmOf(s: SessionRecord | null | undefined): number {
  return s ? toNumber(s.wpm) ?? 0 : 0;
}

export function getReadingEfficiency(session: SessionRecord | null | undefined): number | null {
  if (!session) return null;
  const wpm = wpmOf(session);
  const comp = sessionComprehension(session);
  return wpm > 0 && comp !== null ? Math.round((wpm * comp) / 100) : null;
}

export function avg(list: readonly number[]): number {
  if (!list.length) return 0;
  let sum = 0;
  for (const x of list) sum += x;
  return sum / list.length;
}

export function median(list: readonly number[]): number {
  if (!list.length) return 0;
  const s = [...list].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

// ---------------------------------------------------------------- which sessions count

const isTrue = (v: unknown) => v === true;
const manualButNotBaseline = (s: SessionRecord) => isTrue(s.manual) && !lxEnteredBaseline(s);

/** Programme readings that were timed, understood and accepted: the only speeds the programme believes. */
export function getValidatedReadingSessions(sessions: readonly SessionRecord[] | null | undefined): SessionRecord[] {
  return sessionList(sessions).filter(isValidatedReading);
}

function isValidatedReading(s: SessionRecord): boolean {
  const m = sessionMemoOf(s);
  if (m?.validated !== undefined) return m.validated;
  const out = lxMainProgramSession(s)
    && !manualButNotBaseline(s)
    && s.invalidReading !== true
    && s.accepted !== false
    && getSessionKind(s) === 'assessment'
    && wpmOf(s) > 0
    && sessionComprehension(s) !== null;
  if (m) m.validated = out;
  return out;
}

export function getMeaningfulSessions(sessions: readonly SessionRecord[] | null | undefined): SessionRecord[] {
  return sessionList(sessions).filter((s) => wpmOf(s) > 0 || sessionComprehension(s) !== null);
}

const isComprehensionSession = (s: SessionRecord) => lxMainProgramSession(s)
  && !manualButNotBaseline(s)
  && sessionComprehension(s) !== null;

export function getComprehensionSessions(sessions: readonly SessionRecord[] | null | undefined): SessionRecord[] {
  return getMeaningfulSessions(sessions).filter(isComprehensionSession);
}

/** The last `count` entries that pass the test, in stored order; scans from the end. */
export function lastMatching(sessions: readonly unknown[] | null | undefined, count: number, test: (s: SessionRecord) => boolean): SessionRecord[] {
  const out: SessionRecord[] = [];
  const list = Array.isArray(sessions) ? sessions : [];
  for (let k = list.length - 1; k >= 0 && out.length < count; k -= 1) {
    const s = list[k];
    if (isPlainObject(s) && test(s as SessionRecord)) out.push(s as SessionRecord);
  }
  return out.reverse();
}

const BASELINE_MODULES = ['Seviye Testi', 'Serbest Test', 'Hız-Anlama'];

/** The speed the programme starts from. */
export function inferBaselineWpm(student: Pick<StudentRecord, 'baselineWpm'> | { baselineWpm?: unknown } | null | undefined, sessions: readonly SessionRecord[] | null | undefined): number {
  return baselineFromValidated(student, getValidatedReadingSessions(sessions));
}

/** The baseline speed over readings already reduced to the validated ones. */
export function baselineFromValidated(student: { baselineWpm?: unknown } | null | undefined, validated: readonly SessionRecord[]): number {
  const baseline = validated.find(lxEnteredBaseline);
  if (baseline && wpmOf(baseline) > 0) return wpmOf(baseline);
  const own = toNumber(student?.baselineWpm);
  if (own !== null && own !== 0) return own;
  const first = validated.find((s) => typeof s.module === 'string' && BASELINE_MODULES.includes(s.module)) ?? validated[0];
  if (first) return wpmOf(first);
  return 80;
}

/** Mean comprehension of the last three comprehension sessions; 75 before there are any. */
export function inferRecentComp(sessions: readonly SessionRecord[] | null | undefined): number {
  const last = lastMatching(sessions, 3, (s) => (wpmOf(s) > 0 || sessionComprehension(s) !== null) && isComprehensionSession(s))
    .map((s) => sessionComprehension(s) as number);
  return last.length ? Math.round(avg(last)) : 75;
}

// ---------------------------------------------------------------- question categories

export interface SkillCount { correct: number; total: number }
export interface SkillSummary extends SkillCount { pct: number | null }

/** Per category: how many questions and how many answered exactly right (answers by position). */
export function buildQuestionSkillStats(questions: readonly unknown[] | null | undefined, answers: readonly unknown[] | null | undefined): Record<string, SkillCount> {
  const out: Record<string, SkillCount> = {};
  const qs = Array.isArray(questions) ? questions : [];
  const as = Array.isArray(answers) ? answers : [];
  qs.forEach((q, i) => {
    const question = isPlainObject(q) ? q : null;
    const cat = normalizeQuestionReportCategory(question);
    const entry = out[cat] ?? (out[cat] = { correct: 0, total: 0 });
    entry.total += 1;
    if (question && i < as.length && as[i] === question.a) entry.correct += 1;
  });
  return out;
}

/** Sums of every session's question statistics, with the share answered right. */
export function aggregateQuestionSkillStats(sessions: readonly SessionRecord[] | null | undefined): Record<string, SkillSummary> {
  const out: Record<string, SkillSummary> = {};
  for (const s of sessionList(sessions)) {
    const stats = s.questionSkillStats;
    if (!isPlainObject(stats)) continue;
    for (const [cat, raw] of Object.entries(stats)) {
      const c: Record<string, unknown> = isPlainObject(raw) ? raw : {};
      const entry = out[cat] ?? (out[cat] = { correct: 0, total: 0, pct: null });
      entry.correct += typeof c.correct === 'number' && Number.isFinite(c.correct) ? c.correct : 0;
      entry.total += typeof c.total === 'number' && Number.isFinite(c.total) ? c.total : 0;
    }
  }
  for (const entry of Object.values(out)) entry.pct = entry.total > 0 ? Math.round((entry.correct / entry.total) * 100) : null;
  return out;
}
