// The note shown when a programme day is completed. It reads the day's stored sessions
// and the plans before and after the day; it never changes a speed, a route or a result.
// The chosen note is kept per student and day so a revisited day shows the same words.
import { persistentStore, type GuardedStore, type SessionRecord, type StudentRecord, parseJSON, smartClosingKey, smartEncodedStudentId, isPlainObject } from '../store';
import type { DailyPlan, PulseCycle } from './dailyTypes';

export interface DayEvidence {
  day: number;
  studentId: string;
  paused: false;
  hasRecords: boolean;
  readingComp?: number | null;
  trainingComp?: number | null;
  measured?: boolean;
  allReadingAcceptable?: boolean;
  newCycle?: boolean;
  speedIncreased?: boolean;
  speedDecreased?: boolean;
  doubled?: boolean;
  triple?: boolean;
  eyeAdvanced?: boolean;
  workAdvanced?: boolean;
  attentionImproved?: boolean;
  speedBalanced?: boolean;
}

export type ClosingArt = 'book' | 'double' | 'triple';
export type ClosingTone = 'normal' | 'calm' | 'progress' | 'celebrate';

export interface ClosingMessage {
  id: string;
  title: string;
  tag: string;
  text: string;
  /** Empty when the note has no second line. */
  note: string;
  footer: string;
  art: ClosingArt | string;
  tone: ClosingTone | string;
}

export const GENERAL_NOTES: readonly string[] = Object.freeze([
  'Bugünkü çalışmanı tamamladın. Anlayarak hızlı okuma çalışmalarında seninle birlikteyiz.',
  'Bir program gününü daha tamamladın. Okuma yolculuğuna birlikte devam ediyoruz.',
  'Bugün okumaya zaman ayırdın. Çalışmanı tamamladığın için kendinle gurur duyabilirsin.',
  'Bugünkü adımları tamamladın. Her çalışma, okuma yolculuğunun değerli bir parçası.',
  'Bugünün çalışması tamam. Okuma becerilerini kullanmaya devam ediyorsun.',
  'Bugünkü çalışmanı bitirdin. Gösterdiğin özen için kendini kutlayabilirsin.',
  'Bir çalışma gününü daha tamamladın. Birlikte ilerlemeye devam ediyoruz.',
  'Bugün de okuma çalışmalarına zaman ayırdın. Emeğine sağlık!',
  'Bugünkü çalışmanı tamamladın. Okumaya ayırdığın bu zaman çok değerli.',
  'Bugünün adımlarını tamamladın. Okuma yolculuğun kaldığı yerden devam edecek.',
]);
export const CLOSING_FOOTER = 'Yeni bir metinde yeniden buluşacağız.';
export const DEFAULT_TAG = 'BİRLİKTE İLERLİYORUZ';
const DEFAULT_TITLE = 'Bugünün çalışması tamam!';

// ---------------------------------------------------------------- session measures

const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

/** Comprehension in percent; a fraction is scaled, anything outside 0 to 100 is none. */
export function closingComp(s: SessionRecord): number | null {
  const raw = num(s.comp) ?? num(s.comprehension);
  if (raw === null) return null;
  const v = Math.round(raw <= 1 ? raw * 100 : raw);
  return v < 0 || v > 100 ? null : v;
}

const wpmOf = (s: SessionRecord) => num(s.wpm) ?? 0;

function isValidReading(s: SessionRecord): boolean {
  const c = closingComp(s);
  return s.invalidReading !== true && s.accepted !== false && wpmOf(s) > 0 && c !== null && c >= 70;
}

function isPulse(s: SessionRecord): boolean {
  return s.assessmentRole === 'pulse' || s.assessmentRole === 'validation'
    || s.dailyStepId === 'daily_reading_pulse' || s.dailyStepId === 'validated_weekly_measurement';
}

function dayOf(s: SessionRecord): number | null {
  const d = s.dailyDay as unknown;
  if (typeof d === 'number' && Number.isFinite(d)) return d;
  if (typeof d === 'string' && d.trim() !== '' && Number.isFinite(Number(d))) return Number(d);
  return null;
}

const hasStep = (s: SessionRecord) => typeof s.dailyStepId === 'string' && s.dailyStepId !== '';

// ---------------------------------------------------------------- attention

interface Metric { key: string; score: number }

function attentionMetric(s: SessionRecord): Metric | null {
  if (s.module === 'Büyüteç') {
    const trials = num(s.trialCount);
    const score = num(s.accuracy);
    if (trials === null || trials < 10 || score === null) return null;
    return { key: `magnifier:${trials}`, score };
  }
  if (s.module === 'Göz Egzersizi' && s.completionOnly !== true && s.scoreVersion === 'eye_relative_count_v2') {
    const bpm = num(s.bpm);
    const duration = num(s.duration);
    const score = num(s.targetAccuracy);
    if (typeof s.exId !== 'string' || s.exId === '' || bpm === null || bpm <= 0 || duration === null || score === null) return null;
    const key = [s.module, s.scoreVersion, s.exId, bpm, duration, s.reactionWindowMs ?? ''].map((p) => String(p)).join(':');
    return { key, score };
  }
  return null;
}

const inRange = (v: number) => v >= 0 && v <= 100;

/**
 * True when a session of today scored 80 to 100 and the two latest earlier sessions of
 * the same kind both exist and are each at least 10 points lower. Finishing alone never
 * counts as improvement.
 */
export function attentionImproved(today: readonly SessionRecord[], earlier: readonly SessionRecord[]): boolean {
  for (const s of today) {
    const m = attentionMetric(s);
    if (!m || m.score < 80 || m.score > 100) continue;
    const previous: number[] = [];
    for (let i = earlier.length - 1; i >= 0 && previous.length < 2; i -= 1) {
      const e = attentionMetric(earlier[i]);
      if (e && e.key === m.key && inRange(e.score)) previous.push(e.score);
    }
    if (previous.length === 2 && previous.every((p) => p <= m.score - 10)) return true;
  }
  return false;
}

// ---------------------------------------------------------------- evidence

export type PlanForSessions = (sessions: SessionRecord[], day: number) => DailyPlan | null;

const completedCount = (p: DailyPlan | null) => num(p?.adaptive?.pulseCycle?.completedCycles) ?? 0;
const cyclesOf = (p: DailyPlan | null): PulseCycle[] => {
  const c = p?.adaptive?.pulseCycle?.completed;
  return Array.isArray(c) ? c : [];
};
const verifiedOf = (p: DailyPlan | null) => num(p?.verifiedReadingWpm) ?? num(p?.currentWpm) ?? 0;

const TIMED_MODULES = ['Seviye Testi', 'Serbest Test', 'Hız-Anlama'];

function studentIdOf(student: StudentRecord | null | undefined): string {
  const id = student?.id as unknown;
  if ((typeof id === 'string' && id !== '') || (typeof id === 'number' && Number.isFinite(id))) return String(id);
  if (typeof student?.name === 'string' && student.name !== '') return student.name;
  return 'student';
}

export function buildEvidence(
  student: StudentRecord | null | undefined,
  sessions: readonly SessionRecord[],
  day: number,
  planFor: PlanForSessions,
  isAssessment: (s: SessionRecord) => boolean,
): DayEvidence {
  const base: DayEvidence = { day, studentId: studentIdOf(student), paused: false, hasRecords: false };
  const list = Array.isArray(sessions) ? sessions : [];
  const positions: number[] = [];
  list.forEach((s, i) => { if (s && dayOf(s) === day && hasStep(s)) positions.push(i); });
  if (positions.length === 0) return base;

  const today = positions.map((i) => list[i]);
  const notLater = (s: SessionRecord) => { const d = dayOf(s); return d === null || d <= day; };
  const history = list.slice(0, positions[positions.length - 1] + 1).filter(notLater);
  const prior = list.slice(0, positions[0]).filter(notLater);

  const safePlan = (ss: SessionRecord[], d: number) => { try { return planFor(ss, d); } catch { return null; } };
  const before = safePlan(prior, day);
  const after = safePlan(history, day);
  const next = day < 60 ? safePlan(history, day + 1) : null;

  const readings = today.filter((s) => wpmOf(s) > 0 && closingComp(s) !== null && s.invalidReading !== true && s.dailyStepGroup !== 'eye');
  // A pulse rejected as too short still is the day's measurement: its verdict decides.
  const pulses = today.filter((s) => isPulse(s) && closingComp(s) !== null);
  const last = pulses.length > 0 ? pulses[pulses.length - 1] : readings.length > 0 ? readings[readings.length - 1] : null;
  const training = readings.filter((s) => !isPulse(s) && !isAssessment(s)).slice(-2);
  const trainingComp = training.length > 0 ? training.reduce((a, s) => a + (closingComp(s) ?? 0), 0) / training.length : null;

  const readingComp = last && last.invalidReading !== true && wpmOf(last) > 0 ? closingComp(last) : null;
  const allReadingAcceptable = readingComp !== null && readingComp >= 70 && (trainingComp === null || trainingComp >= 70);
  const measured = readingComp !== null && !!last && isValidReading(last);

  const oldSpeed = verifiedOf(before);
  const speed = verifiedOf(after);
  const beforeCycles = completedCount(before);
  const afterCycles = completedCount(after);
  const validPulses = today.filter((s) => isPulse(s) && isValidReading(s));
  const newCycles = cyclesOf(after).slice(beforeCycles, afterCycles);
  const newCycle = afterCycles > beforeCycles && newCycles.some((c) => {
    const r = Array.isArray(c.readings) ? c.readings[c.readings.length - 1] : undefined;
    return !!r && validPulses.some((p) => p.title === r.title && wpmOf(p) === r.wpm);
  });
  const speedIncreased = newCycle && speed > oldSpeed;
  const speedDecreased = newCycle && speed < oldSpeed;

  const baselineSpeed = num(after?.baselineWpm) ?? 0;
  const firstAssessment = history.find((s) => isAssessment(s) && wpmOf(s) > 0 && typeof s.module === 'string' && TIMED_MODULES.includes(s.module));
  const trustworthy = !!firstAssessment && isValidReading(firstAssessment) && wpmOf(firstAssessment) === baselineSpeed && baselineSpeed > 0;
  const cycles = cyclesOf(after);
  let increasing = 0;
  for (let i = cycles.length - 1; i >= 0; i -= 1) {
    const previous = i === 0 ? baselineSpeed : num(cycles[i - 1].verifiedWpm) ?? 0;
    if ((num(cycles[i].verifiedWpm) ?? 0) > previous) increasing += 1;
    else break;
  }
  const doubled = trustworthy && allReadingAcceptable && newCycle && oldSpeed < 2 * baselineSpeed && speed >= 2 * baselineSpeed;
  const triple = day <= 30 && trustworthy && allReadingAcceptable && newCycle && speed > oldSpeed && increasing === 3;

  const eyeSession = today.find((s) => s.dailyStepGroup === 'eye' && (num(s.bpm) ?? 0) > 0
    && (s.completed === true || s.durationCompleted === true || num(s.duration) !== null));
  const usedBeat = eyeSession ? num(eyeSession.bpm) : null;
  const nextBeat = num(next?.eyeTrainingBpm) ?? num(next?.eyeWpm);
  const eyeAdvanced = allReadingAcceptable && usedBeat !== null && nextBeat !== null && nextBeat > usedBeat;

  const tempoOf = (s: SessionRecord) => (isPlainObject(s.speedProfile) ? num((s.speedProfile as Record<string, unknown>).trainingReadingWpm) : null);
  const workSession = today.find((s) => s.dailyStepGroup === 'reading' && tempoOf(s) !== null);
  const usedTempo = workSession ? tempoOf(workSession) : null;
  const nextTempo = num(next?.trainingReadingWpm) ?? num(next?.textWpm);
  const workAdvanced = allReadingAcceptable && usedTempo !== null && nextTempo !== null && nextTempo > usedTempo;

  const improved = attentionImproved(today, prior);
  const speedBalanced = measured && oldSpeed > 0 && !!last && Math.abs(wpmOf(last) - oldSpeed) <= oldSpeed * 0.1;

  return {
    ...base, hasRecords: true, readingComp, trainingComp, measured, allReadingAcceptable, newCycle, speedIncreased, speedDecreased,
    doubled, triple, eyeAdvanced, workAdvanced, attentionImproved: improved, speedBalanced,
  };
}

// ---------------------------------------------------------------- the note

/** h = h × 31 + code, kept as an unsigned 32-bit number. */
export function closingHash(text: string): number {
  let h = 0;
  for (let i = 0; i < text.length; i += 1) h = (Math.imul(h, 31) + text.charCodeAt(i)) >>> 0;
  return h;
}

function general(e: DayEvidence): ClosingMessage {
  const day = Math.max(1, Math.trunc(num(e.day) ?? 1));
  const index = (closingHash(String(e.studentId ?? '')) + day - 1) % GENERAL_NOTES.length;
  return { id: 'general', title: DEFAULT_TITLE, tag: DEFAULT_TAG, text: GENERAL_NOTES[index], note: '', footer: CLOSING_FOOTER, art: 'book', tone: 'normal' };
}

export function chooseMessage(e: DayEvidence): ClosingMessage {
  const m = general(e);
  if (!e.hasRecords) return m;
  const low = (v: number | null | undefined) => typeof v === 'number' && v < 70;
  if (low(e.readingComp) || low(e.trainingComp)) {
    return { ...m, id: 'meaning_support', tone: 'calm', text: 'Bazen biraz yavaşlamak metni anlamaya yardımcı olur. Sıradaki çalışmada daha rahat bir tempoyla devam edeceğiz.' };
  }
  if (e.doubled) {
    return { ...m, id: 'double', title: 'Bu gelişmeyi kutlayalım!', tag: 'ANLAYARAK İLERLİYORSUN', art: 'double', tone: 'celebrate', text: 'Anlayarak okuma hızın başlangıca göre iki katına ulaştı. Güzel bir yol aldın!' };
  }
  if (e.triple) {
    return { ...m, id: 'triple', title: 'Harika bir seri!', tag: 'ÜÇ KEZ ÜST ÜSTE', art: 'triple', tone: 'celebrate', text: 'Üç kez üst üste hızını artırırken metinleri anlamayı da korudun. Bu gelişmeni kutlayalım!' };
  }
  if (e.speedDecreased) {
    return { ...m, id: 'comfortable_pace', tone: 'calm', text: 'Bugünkü çalışmanı tamamladın. Sıradaki çalışmada daha rahat bir tempoyla, anlayarak okumaya devam edeceğiz.' };
  }
  let out = m;
  if (e.speedIncreased && e.allReadingAcceptable) {
    out = { ...m, id: 'reading_progress', title: 'Güzel bir ilerleme!', tone: 'progress', text: 'Hem daha hızlı okudun hem de metinleri anladın. İşte birlikte geliştirmek istediğimiz denge bu!' };
  } else if (e.day === 1) {
    out = { ...m, id: 'first_day', title: 'İlk günün tamam!', text: 'Güzel bir başlangıç yaptın. Okuma, dikkat ve göz çalışmalarında birlikte ilerleyeceğiz.' };
  } else if (e.measured && typeof e.readingComp === 'number' && e.readingComp >= 80) {
    out = { ...m, id: 'understanding', text: 'Bugünkü metnin sorularını dikkatle tamamladın. Hız kadar anlamayı korumak da önemli; güzel iş!' };
  } else if (e.speedBalanced) {
    out = { ...m, id: 'balanced', text: 'Bugün okuma ritmini korudun. Rahat ve anlayarak okumayı sürdürmen çok güzel.' };
  } else if (e.attentionImproved) {
    out = { ...m, id: 'attention', text: 'Bugün dikkat çalışmasında hedefleri daha isabetli yakaladın. Güzel bir ilerleme!' };
  }
  if (e.eyeAdvanced) out = { ...out, note: 'Sıradaki göz çalışmasında ritim biraz daha hızlı olacak. Yeni tempoya birlikte alışacağız.' };
  else if (e.workAdvanced) out = { ...out, note: 'Okuma çalışmalarının temposunu küçük bir adım ilerlettik. Anlamayı yine ön planda tutacağız.' };
  else if (e.attentionImproved && out.id !== 'attention') out = { ...out, note: 'Dikkat çalışmasında hedefleri daha isabetli yakalaman da bugünün güzel gelişmelerinden biri.' };
  return out;
}

// ---------------------------------------------------------------- snapshot

const MESSAGE_FIELDS = ['id', 'title', 'tag', 'text', 'note', 'footer', 'art', 'tone'] as const;

export function closingSnapshotKey(studentId: string, day: number): string {
  return smartClosingKey(smartEncodedStudentId(studentId), day);
}

/** A stored note counts only when every field is a string under 600 characters. */
export function parseClosingSnapshot(text: string | null): ClosingMessage | null {
  const v = parseJSON(text);
  if (!isPlainObject(v) || v.version !== 1 || !isPlainObject(v.message)) return null;
  const m = v.message;
  for (const f of MESSAGE_FIELDS) {
    if (typeof m[f] !== 'string' || (m[f] as string).length >= 600) return null;
  }
  const out = {} as ClosingMessage;
  for (const f of MESSAGE_FIELDS) out[f] = m[f] as string;
  return out;
}

/** The day's note: the stored one when valid, else a newly chosen one; stored again either way. */
export function resolveClosingMessage(evidence: DayEvidence, store: GuardedStore = persistentStore): ClosingMessage {
  const key = closingSnapshotKey(evidence.studentId, evidence.day);
  const message = parseClosingSnapshot(store.get(key)) ?? chooseMessage(evidence);
  try { store.set(key, JSON.stringify({ version: 1, message })); } catch { /* a lost snapshot is chosen again next time */ }
  return message;
}

export function closingSeen(evidence: Pick<DayEvidence, 'studentId' | 'day'>, store: GuardedStore = persistentStore): boolean {
  return store.get(`${closingSnapshotKey(evidence.studentId, evidence.day)}_seen`) === '1';
}

export function markClosingSeen(evidence: Pick<DayEvidence, 'studentId' | 'day'>, store: GuardedStore = persistentStore): void {
  store.set(`${closingSnapshotKey(evidence.studentId, evidence.day)}_seen`, '1');
}
