// The session intake behind `addSession`: decides whether a finished record is stored,
// completes it with the shell's fields, rejects untrustworthy measurements, ties a
// programme record to its step and lets the programme judge it, stores it and tells
// the daily flow that the open step has its result.
import {
  getSessionKind, isEyeAttentionModule, isPlainObject, isSelfStudyReadingModule, lxEnteredBaseline,
  parseJSON, sessionComprehension, smartStudentKey, studentDataOf,
  type ModuleSession, type SessionRecord, type SpeedProfileSnapshot, type StudentRecord,
} from '../store';
import { findAnyReadingText, readingTextFamilyId } from '../content';
import { planFor, readingVerdict } from '../program/dailyCore';
import { OWNER_KEY, dailyEnv, isCompletedLadder, isCompletedLineScan, smartGetSelectedDay } from '../program/dailyProgress';
import { smartSetStepDoneFlag } from '../program/dailyRoute';
import type { SessionIntake, ShellController } from './shellState';

export const OWNER_CHANGED_ALERT = 'Öğrenci değiştiği için bu çalışma kaydedilmedi. Lütfen çalışma ekranını yeniden aç.';
export const SHORT_READING_ALERT = '20 saniyeden kısa okuma güvenilir ölçüm sayılmaz. Sonuç en yüksek KDK ve hız ortalamasına eklenmedi.';
export const SHORT_READING_REASON = '20 saniyeden kısa okuma';
export const DUPLICATE_WINDOW_MS = 15000;
const TIMED_MODULES = ['Seviye Testi', 'Serbest Test', 'Hız-Anlama'];
const QUESTION_STATS_KEY = 'smart_last_question_skill_stats';

export interface IntakeOptions {
  alert?: (message: string) => void;
  uuid?: () => string;
}

interface HomeworkTake { getActive?: () => unknown; complete?: (studentId: string, result: unknown) => unknown }
interface SyncTake { captureFreeActivity?: (student: unknown, session: SessionRecord, sourceKey: string) => unknown }

const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const positive = (v: unknown): number | null => {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : Number.NaN;
  return Number.isFinite(n) && n > 0 ? n : null;
};
const routeText = (key: string): string | null => {
  const v = dailyEnv.session.get(key);
  return v === null || v === '' ? null : v;
};

function defaultAlert(message: string): void {
  try { (globalThis as { alert?: (m: string) => void }).alert?.(message); } catch { /* no dialog available */ }
}

function defaultUuid(): string {
  try {
    const c = (globalThis as { crypto?: { randomUUID?: () => string } }).crypto;
    if (typeof c?.randomUUID === 'function') return c.randomUUID();
  } catch { /* fall through */ }
  return `sync-${Date.now()}-${Math.random().toString(36).slice(2, 10)}`;
}

function homeworkTakes(student: StudentRecord, record: SessionRecord): boolean {
  const h = (globalThis as { LXHomework?: HomeworkTake }).LXHomework;
  if (!h || typeof h.getActive !== 'function') return false;
  try {
    const active = h.getActive() as { studentId?: unknown } | null;
    if (!active || String(active.studentId ?? '') !== String(student.id)) return false;
    // Work the homework part does not claim is stored as ordinary work rather than lost.
    return typeof h.complete === 'function' && h.complete(String(student.id), record) !== false;
  } catch { return false; }
}

function firstPresent(record: SessionRecord, fields: readonly string[]): unknown {
  for (const f of fields) if (record[f] !== undefined && record[f] !== null) return record[f];
  return undefined;
}

const part = (v: unknown) => (v === undefined || v === null ? '' : String(v));

export function sessionFingerprint(studentId: string, r: SessionRecord, day: number | null, stepId: string | null, role: string | null): string {
  const wpm = num(r.wpm) ?? 0;
  return [studentId, part(r.module), part(r.title), String(wpm), part(sessionComprehension(r)),
    part(firstPresent(r, ['score', 'eyeAccuracy', 'attentionScore'])), part(day), part(stepId), part(role)].join('|');
}

export function createSessionIntake(options: IntakeOptions = {}): SessionIntake {
  const alert = options.alert ?? defaultAlert;
  const uuid = options.uuid ?? defaultUuid;

  // True when this call stored the record (or homework took it); false when it was dropped.
  return function addSession(incoming: ModuleSession, shell: ShellController): boolean {
    const state = shell.getState();
    const student = state.currentStudent;
    // 1. Without a current student the record is dropped.
    if (!student || !isPlainObject(incoming)) return false;
    const record: SessionRecord = { ...incoming };
    // 2. Active homework takes the record instead.
    if (homeworkTakes(student, record)) return true;

    // 3, 4. Programme mode and role.
    const programme = dailyEnv.session.get('smart_daily_locked') === '1';
    const baseline = lxEnteredBaseline(record);
    const ownRole = typeof record.assessmentRole === 'string' && record.assessmentRole !== '' ? record.assessmentRole : null;
    const role = programme ? ownRole ?? routeText('smart_assessment_role') : null;

    // 5. A record for another student than the route's owner is refused.
    const owner = routeText(OWNER_KEY);
    if (owner !== null && owner !== smartStudentKey(student)) {
      alert(OWNER_CHANGED_ALERT);
      return false;
    }

    // 6. The open step, read before the selected day: reading the day may close a route
    // left open over midnight, and the record still belongs to the step it was made in.
    const stepId = programme ? routeText('smart_daily_current_step_id') : null;
    const stepName = programme ? routeText('smart_daily_current_name') : null;
    const stepGroup = programme ? routeText('smart_daily_current_group') : null;
    const maintenance = programme && dailyEnv.session.get('smart_maintenance_practice') === '1';
    const day = programme ? smartGetSelectedDay(student) : null;

    // 7. The same result handed over twice within 15 s counts once.
    const now = dailyEnv.now();
    const nowMs = now.getTime();
    const studentId = String(student.id);
    const fingerprint = sessionFingerprint(studentId, record, day, stepId, role);
    const recent = state.recentSaves;
    for (const [fp, at] of recent) if (nowMs - at > DUPLICATE_WINDOW_MS || at > nowMs) recent.delete(fp);
    // A repeat is not stored again: this call reports false, the first call reported the save.
    if (recent.has(fingerprint)) return false;
    recent.set(fingerprint, nowMs);

    // 8. Origin fields.
    record.assessmentRole = role;
    if (maintenance) record.maintenancePractice = true;
    else delete record.maintenancePractice;
    record.manual = !programme;
    record.manualOnly = !programme && !baseline;
    record.activityOrigin = baseline ? 'baseline' : programme ? 'program' : 'manual';
    if (!programme && !baseline) {
      record.wpm = 0;
      record.speedProfile = null;
      record.dailyDay = null;
      record.dailyStepId = null;
      record.dailyStepName = null;
      record.dailyStepGroup = null;
    }
    record.studentId = studentId;
    record.studentName = typeof student.name === 'string' ? student.name : '';
    record.studentGrade = typeof student.grade === 'string' ? student.grade : '';
    if (programme) {
      record.dailyDay = day;
      record.dailyStepId = stepId;
      record.dailyStepName = stepName;
      record.dailyStepGroup = stepGroup;
    }

    // 9. Timed measurement.
    const timed = typeof record.module === 'string' && TIMED_MODULES.includes(record.module) && record.manual !== true;

    // 10. The text read.
    const grade = typeof record.grade === 'string' && record.grade !== '' ? record.grade : record.studentGrade || '4-5';
    let text: ReturnType<typeof findAnyReadingText> = null;
    try { text = findAnyReadingText(grade, state.customTexts, record.title); } catch { text = null; }
    if (text) {
      record.sourceFamilyId = typeof record.sourceFamilyId === 'string' && record.sourceFamilyId !== '' ? record.sourceFamilyId : readingTextFamilyId(text);
      record.manualPoolRole = typeof record.manualPoolRole === 'string' && record.manualPoolRole !== ''
        ? record.manualPoolRole : typeof text.manualPoolRole === 'string' && text.manualPoolRole !== '' ? text.manualPoolRole : null;
    }

    // 11. The speeds in force.
    const sd = studentDataOf(state.allData, studentId);
    const plan = planFor(student, sd, day ?? smartGetSelectedDay(student));
    const fromRoute = (key: string, fallback: unknown) => positive(dailyEnv.session.get(key)) ?? num(fallback) ?? 0;
    const snapshot: SpeedProfileSnapshot = {
      verifiedReadingWpm: fromRoute('smart_verified_reading_wpm', plan?.verifiedReadingWpm ?? plan?.currentWpm),
      trainingReadingWpm: fromRoute('smart_training_reading_wpm', plan?.trainingReadingWpm ?? plan?.textWpm),
      eyeTrainingBpm: fromRoute('smart_eye_training_bpm', plan?.eyeTrainingBpm ?? plan?.eyeWpm),
      eyeEquivalentWpm: fromRoute('smart_eye_equivalent_wpm', plan?.eyeEquivalentWpm),
      capturedAt: now.toISOString(),
    };

    // 12, 13. Reading time and the 20-second rule.
    // A `seconds` of 0 is no reading time: `readingSeconds` is asked next.
    const secondsGiven = [num(record.seconds), num(record.readingSeconds)].find((v) => v !== null && v !== 0) ?? null;
    const wpm = num(record.wpm) ?? 0;
    const words = positive(record.wordCount) ?? positive(text?.wordCount);
    const readingTime = secondsGiven !== null && secondsGiven !== 0 ? secondsGiven : wpm > 0 && words !== null ? (words / wpm) * 60 : null;
    const rejected = timed && readingTime !== null && readingTime < 20;
    if (rejected) {
      record.originalWpm = wpm;
      record.wpm = 0;
      record.seconds = Math.round(readingTime! * 10) / 10;
      record.invalidReading = true;
      record.invalidReason = SHORT_READING_REASON;
      record.sessionKind = 'invalid';
      record.accepted = false;
      alert(SHORT_READING_ALERT);
    }

    // 14. Profile, kind, efficiency, ids.
    record.speedProfile = programme || baseline ? snapshot : null;
    record.sessionKind = getSessionKind(record);
    const comp = sessionComprehension(record);
    const finalWpm = num(record.wpm) ?? 0;
    record.readingEfficiency = finalWpm > 0 && comp !== null ? Math.round((finalWpm * comp) / 100) : null;
    record.syncEventId = typeof record.syncEventId === 'string' && record.syncEventId !== '' ? record.syncEventId : uuid();
    record.savedAtIso = typeof record.savedAtIso === 'string' && record.savedAtIso !== '' ? record.savedAtIso : now.toISOString();

    // 15. Programme reading.
    const lineScan = isCompletedLineScan(record);
    const programmeReading = isSelfStudyReadingModule(record.module) && (finalWpm > 0 || lineScan || rejected);

    // 16. The quiz's per-category tally waits in the session store for this record.
    if (comp !== null) {
      const stats = parseJSON(dailyEnv.session.get(QUESTION_STATS_KEY));
      if (isPlainObject(stats)) record.questionSkillStats = stats as SessionRecord['questionSkillStats'];
      dailyEnv.session.remove(QUESTION_STATS_KEY);
    }

    // 17. The programme judges a programme reading.
    if (programme && programmeReading) {
      const speed = lineScan ? num(record.displayTempoWpm) ?? 0 : finalWpm;
      const verdict = readingVerdict(speed, comp);
      if (verdict) {
        const accepted = verdict.accepted === true && !rejected;
        record.accepted = accepted;
        record.learningDecision = { accepted, retry: verdict.retry === true, nextWpm: verdict.nextWpm, label: verdict.label, message: verdict.message };
        record.retryRequired = false;
      }
    }

    // 18. Does it complete the open step?
    let completes = false;
    if (programme) {
      completes = (programmeReading && comp !== null)
        || (record.module === 'Kelime Avcısı' && record.completed === true)
        || isEyeAttentionModule(record.module)
        || (record.eyeAccuracy !== undefined && record.eyeAccuracy !== null)
        || (record.attentionScore !== undefined && record.attentionScore !== null)
        || isCompletedLadder(record);
      if (programmeReading && comp !== null && comp < 70) {
        record.comprehensionSupportNeeded = true;
        record.followUpPriority = 'comprehension';
      }
    }

    // 19. A programme reading waits for its quiz before it is stored.
    if (programme && programmeReading && comp === null) return false;
    shell.appendSession(studentId, record);
    const after = studentDataOf(shell.getState().allData, studentId);
    const replanned = planFor(student, after, smartGetSelectedDay(student));
    if (replanned && isPlainObject(replanned.speedProfile)) {
      shell.setStudentData(studentId, { ...after, speedProfile: replanned.speedProfile as unknown as NonNullable<typeof after.speedProfile> });
    }

    // 20. The daily flow moves on.
    if (completes) smartSetStepDoneFlag(true);

    // 21. A baseline outside the programme goes to the upload queue as free activity.
    if (baseline && !programme) {
      const sync = (globalThis as { LXProgressSync?: SyncTake }).LXProgressSync;
      try { sync?.captureFreeActivity?.(student, record, record.syncEventId as string); } catch { /* the history hand-over retries */ }
    }
    return true;
  };
}

/** Plugs the intake into the shell's save operation. */
export function installSessionIntake(shell: ShellController, options?: IntakeOptions): void {
  shell.setIntake(createSessionIntake(options));
}

