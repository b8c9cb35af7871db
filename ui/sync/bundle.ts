// Upload bundles: what one completed programme day, one free activity or one slice of
// study time looks like on the wire. Pure functions over session records.
import { isPlainObject, parseTurkishShortDate, type SessionRecord } from '../store';

export type BundleKind = 'main_30' | 'maintenance' | 'free_activity';

export interface Activity {
  activityCode: string;
  activityOrder: number;
  startedAt: string | null;
  completedAt: string;
  durationSeconds: number | null;
  correctCount: number | null;
  incorrectCount: number | null;
  score: number | null;
  metrics: Record<string, unknown>;
}

/** A bundle carries its records' summary (see `summaryOf`) beside its own fields. */
export interface UploadBundle extends RecordSummary {
  sessionKind: BundleKind;
  status: 'completed';
  programDay: number;
  startedAt: string;
  completedAt: string;
  durationSeconds: number;
  clientCreatedAt: string;
  activities: Activity[];
}

export const METRICS_MAX_CHARS = 22000;
export const BUNDLE_MAX_SECONDS = 43200;

// Copied into an activity's metrics in this order when present.
export const METRIC_FIELDS: readonly string[] = Object.freeze([
  'module', 'title', 'wpm', 'comp', 'comprehension', 'bpm', 'score', 'accuracy', 'eyeAccuracy', 'attentionScore',
  'targetAccuracy', 'assessmentRole', 'dailyStepId', 'dailyStepName', 'dailyStepGroup', 'invalidReading', 'invalidReason',
  'accepted', 'retryRequired', 'retryAttempt', 'sourceFamilyId', 'textQueueDisposition', 'manual', 'learningDecision',
  'questionSkillStats', 'speedProfile', 'reactionAccuracy', 'falseAlarms', 'workingMemoryLoad', 'dailySpeedStopped',
  'referenceReadingWpm', 'retryLimitReached', 'comprehensionSupportNeeded', 'followUpPriority', 'measurementAttemptId',
  'measurementIntegrityVersion', 'measurementRestartCount', 'maintenancePractice', 'textQueueReason', 'retryTextIndex',
  'durationCompleted', 'elapsedSeconds', 'exId', 'eyeTaskMode', 'blockReadingMode', 'scoreVersion', 'stimulusPlanVersion',
  'reactionHits', 'reactionTargetCount', 'targetCount', 'targetGuess', 'missedTargets', 'totalPresses', 'averageReactionMs',
  'reactionWindowMs', 'rawPresses', 'lateResponses', 'duplicatePresses', 'backgroundPresses', 'targetRecall',
  'responsePrecision', 'responseRule', 'transitionGraceMs', 'trainingOnly', 'completionOnly', 'completed', 'lapsCompleted',
  'ladderBaseWpm', 'ladderPeakWpm', 'ladderTargetWpm', 'displayTempoWpm', 'completedReadingWords', 'tempoVersion',
  'readingFlowVersion', 'memoryScore', 'hits', 'memoryItemCount',
]);

const present = (v: unknown) => v !== undefined && v !== null;

/** A finite number within the bounds, else null. */
export function boundedNumber(v: unknown, lo: number, hi: number): number | null {
  return typeof v === 'number' && Number.isFinite(v) && v >= lo && v <= hi ? v : null;
}

function firstPresent(r: Record<string, unknown>, fields: readonly string[]): unknown {
  for (const f of fields) if (present(r[f])) return r[f];
  return undefined;
}

function cutChars(text: string, max: number): string {
  const chars = [...text];
  return chars.length > max ? chars.slice(0, max).join('') : text;
}

const FOLD: Record<string, string> = { 'ı': 'i', 'İ': 'I', 'ğ': 'g', 'ş': 's', 'ç': 'c', 'ö': 'o', 'ü': 'u' };

/** Göz Egzersizi → goz_egzersizi. */
export function activityCodeOf(moduleName: unknown): string {
  const name = typeof moduleName === 'string' && moduleName !== '' ? moduleName : 'calisma';
  const folded = name.normalize('NFD').replace(/\p{M}+/gu, '').replace(/[ıİğşçöü]/g, (c) => FOLD[c]);
  const code = folded.toLowerCase().replace(/[^a-z0-9]+/g, '_').replace(/^_+|_+$/g, '').slice(0, 80);
  return code === '' ? 'calisma' : code;
}

/** The record's time as ISO text; now when it is missing or not a time. */
export function isoOf(value: unknown, now: () => number): string {
  if (typeof value === 'string' && value.trim() !== '') {
    // The Turkish short date would be misread as month.day by the platform's parser.
    const d = parseTurkishShortDate(value);
    const ms = d ? new Date(d.year, d.month - 1, d.day).getTime() : Date.parse(value);
    if (Number.isFinite(ms)) return new Date(ms).toISOString();
  } else if (typeof value === 'number' && Number.isFinite(value)) {
    const t = new Date(value).getTime();
    if (Number.isFinite(t)) return new Date(t).toISOString();
  }
  return new Date(now()).toISOString();
}

export function metricsOf(record: SessionRecord): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const f of METRIC_FIELDS) if (present(record[f])) out[f] = record[f];
  let text: string;
  try { text = JSON.stringify(out); } catch {
    return { module: typeof record.module === 'string' && record.module !== '' ? record.module : 'Çalışma' };
  }
  if (typeof text !== 'string') return { module: typeof record.module === 'string' && record.module !== '' ? record.module : 'Çalışma' };
  if (text.length <= METRICS_MAX_CHARS) return out;
  const small: Record<string, unknown> = {};
  if (present(out.module)) small.module = out.module;
  if (present(out.title)) small.title = out.title;
  return small;
}

export function activityOf(record: SessionRecord, order: number, now: () => number): Activity {
  const completedAt = isoOf(present(record.savedAtIso) ? record.savedAtIso : record.date, now);
  const rawDuration = boundedNumber(firstPresent(record, ['duration', 'seconds', 'readingSeconds']), 0, 14400);
  const startedAt = rawDuration === null ? null : new Date(Date.parse(completedAt) - rawDuration * 1000).toISOString();
  const correct = boundedNumber(firstPresent(record, ['correctCount', 'correct']), 0, 100000);
  const total = boundedNumber(firstPresent(record, ['totalCount', 'total']), 0, 100000);
  let incorrect = boundedNumber(firstPresent(record, ['incorrectCount', 'incorrect']), 0, 100000);
  if (incorrect === null && correct !== null && total !== null) incorrect = boundedNumber(Math.max(0, total - correct), 0, 100000);
  const score = boundedNumber(firstPresent(record, ['score', 'attentionScore', 'eyeAccuracy', 'accuracy', 'targetAccuracy', 'comp', 'comprehension']), -100000, 100000);
  return {
    activityCode: activityCodeOf(record.module),
    activityOrder: order,
    startedAt,
    completedAt,
    durationSeconds: rawDuration === null ? null : Math.round(rawDuration),
    correctCount: correct === null ? null : Math.round(correct),
    incorrectCount: incorrect === null ? null : Math.round(incorrect),
    score,
    metrics: metricsOf(record),
  };
}

export function contentTypeOf(record: SessionRecord | null | undefined): string {
  if (!record) return 'not_applicable';
  const v = firstPresent(record, ['contentType', 'textType', 'metinTuru']);
  const t = String(v ?? '').toLocaleLowerCase('tr-TR');
  if (t.includes('olay') || t.includes('hik')) return 'olay_orgulu';
  if (t.includes('bilgi')) return 'bilgi_temelli';
  if (t.includes('karma') || t.includes('mixed')) return 'mixed';
  return 'not_applicable';
}

function isReading(r: SessionRecord): boolean {
  return r.maintenancePractice !== true && boundedNumber(r.wpm, 1, 5000) !== null && r.invalidReading !== true && r.accepted !== false;
}

const hasTitle = (r: SessionRecord) => typeof r.title === 'string' && r.title !== '';

export interface RecordSummary {
  verifiedWpm: number | null;
  readingPulseWpm: number | null;
  comprehensionPercent: number | null;
  contentType: string;
  textId: string | null;
  textTitle: string | null;
  decisionPayload: Record<string, unknown>;
  summaryPayload: Record<string, unknown>;
}

export function summaryOf(records: SessionRecord[]): RecordSummary {
  const readings = records.filter(isReading);
  let pulse: number | null = null;
  let verified: number | null = null;
  for (const r of readings) {
    const w = boundedNumber(r.wpm, 0, 5000);
    if (r.assessmentRole === 'pulse' || r.assessmentRole === 'validation') pulse = w;
    else verified = w;
  }
  let comp: number | null = null;
  for (let i = readings.length - 1; i >= 0; i -= 1) {
    const r = readings[i];
    const c = boundedNumber(r.comp !== undefined ? r.comp : r.comprehension, 0, 100);
    if (c !== null) { comp = c; break; }
  }
  const last = [...readings].reverse().find(hasTitle) ?? [...records].reverse().find(hasTitle) ?? null;
  const orNull = (v: unknown) => (present(v) ? v : null);
  return {
    verifiedWpm: verified,
    readingPulseWpm: pulse,
    comprehensionPercent: comp,
    contentType: contentTypeOf(last),
    textId: last && typeof last.sourceFamilyId === 'string' && last.sourceFamilyId !== '' ? cutChars(last.sourceFamilyId, 200) : null,
    textTitle: last && hasTitle(last) ? cutChars(last.title as string, 300) : null,
    decisionPayload: {
      assessmentRole: orNull(last?.assessmentRole),
      learningDecision: orNull(last?.learningDecision),
      speedProfile: orNull(last?.speedProfile),
    },
    summaryPayload: {
      activityCount: records.length,
      modules: records.map((r) => (typeof r.module === 'string' && r.module !== '' ? r.module : 'Çalışma')),
      acceptedReadingCount: readings.length,
    },
  };
}

export function buildBundle(kind: BundleKind, day: unknown, records: SessionRecord[], now: () => number): UploadBundle {
  const activities = records.map((r, i) => activityOf(r, i + 1, now));
  const completedMs = Math.max(...activities.map((a) => Date.parse(a.completedAt)));
  const startedMs = Math.min(...activities.map((a) => Date.parse(a.startedAt ?? a.completedAt)));
  const completedAt = new Date(completedMs).toISOString();
  const startedAt = new Date(startedMs).toISOString();
  let seconds = activities.reduce((s, a) => s + (a.durationSeconds ?? 0), 0);
  if (seconds === 0) seconds = Math.max(0, Math.floor((completedMs - startedMs) / 1000));
  const n = typeof day === 'number' ? day : typeof day === 'string' && day.trim() !== '' ? Number(day) : NaN;
  const summary = summaryOf(records);
  return {
    sessionKind: kind,
    status: 'completed',
    programDay: Number.isFinite(n) ? Math.max(1, Math.round(n)) : 1,
    startedAt,
    completedAt,
    durationSeconds: Math.min(BUNDLE_MAX_SECONDS, seconds),
    ...summary,
    clientCreatedAt: completedAt,
    activities,
  };
}

export interface TimeSlice {
  id?: unknown;
  studentId?: unknown;
  seconds?: unknown;
  sourceKind?: unknown;
  mod?: unknown;
  programDay?: unknown;
  startedAt?: unknown;
  completedAt?: unknown;
}

export const TIME_SOURCE_KINDS: readonly string[] = Object.freeze(['program', 'manual', 'homework', 'program_repeat']);

export function validTimeSlice(slice: TimeSlice | null | undefined): boolean {
  if (!slice || !isPlainObject(slice)) return false;
  const idOk = (v: unknown) => (typeof v === 'string' && v !== '') || (typeof v === 'number' && Number.isFinite(v));
  return idOk(slice.id) && idOk(slice.studentId) && typeof slice.seconds === 'number' && Number.isFinite(slice.seconds)
    && slice.seconds > 0 && typeof slice.sourceKind === 'string' && TIME_SOURCE_KINDS.includes(slice.sourceKind);
}

export function buildTimeBundle(slice: TimeSlice, now: () => number): UploadBundle {
  const raw = slice.seconds as number;
  const seconds = Math.max(1, Math.round(raw));
  const meta: Record<string, unknown> = {
    timeOnly: true, timeTrackingVersion: 'foreground_v1', sourceKind: slice.sourceKind,
    activityCode: slice.mod ?? null, activeMilliseconds: Math.round(raw * 1000),
  };
  const completedAt = isoOf(slice.completedAt, now);
  const startedAt = present(slice.startedAt) ? isoOf(slice.startedAt, now) : completedAt;
  const day = typeof slice.programDay === 'number' && Number.isFinite(slice.programDay) ? Math.max(1, Math.round(slice.programDay)) : 1;
  return {
    sessionKind: 'free_activity', status: 'completed', programDay: day, startedAt, completedAt,
    durationSeconds: Math.min(BUNDLE_MAX_SECONDS, seconds),
    verifiedWpm: null, readingPulseWpm: null, comprehensionPercent: null, contentType: 'not_applicable',
    textId: null, textTitle: null, decisionPayload: {}, summaryPayload: { ...meta }, clientCreatedAt: completedAt,
    activities: [{
      activityCode: 'calisma_suresi', activityOrder: 1, startedAt, completedAt, durationSeconds: Math.min(BUNDLE_MAX_SECONDS, seconds),
      correctCount: null, incorrectCount: null, score: null, metrics: { ...meta },
    }],
  };
}

export function isTimeOnly(bundle: unknown): boolean {
  return isPlainObject(bundle) && isPlainObject(bundle.summaryPayload) && bundle.summaryPayload.timeOnly === true;
}
