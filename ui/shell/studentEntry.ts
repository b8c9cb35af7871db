// The student entry: turns the account's access result into the local student record and
// session list, restores what the account remembers of earlier work, and keeps the
// record in line with later account changes. Pure rules plus one intake over the shell.
import {
  LX_SCHEMA_VERSION, getSessionKind, isPlainObject, normalizeComp, parseJSON, parseProgramProgress,
  persistentStore, smartProgressKey, smartStudentKey, studentDataOf, turkishShortDate, writeJSON,
  type GuardedStore, type ProgramProgress, type SessionRecord, type StudentData, type StudentRecord,
} from '../store';
import { MANUAL_UNLOCK_MODULES, isManualUnlockSession } from '../content/library';
import { GRADE_SPEED_BANDS, getLevel, getValidatedReadingSessions } from '../program/levels';
import type { ShellController } from './shellState';

export interface EntryProfile {
  id?: unknown;
  fullName?: unknown;
  gradeBand?: unknown;
  gradeLevel?: unknown;
  initialWpm?: unknown;
  targetWpm?: unknown;
  trainingWpmCap?: unknown;
  [field: string]: unknown;
}

export interface EntryAccess {
  student?: EntryProfile | null;
  cloudProgress?: Record<string, unknown> | null;
  previousLocalStudentId?: unknown;
}

/** The account operations the entry uses. */
export interface EntryAccount {
  rememberInitialTarget(studentId: unknown, targetWpm: unknown): void;
  migrateLocalStudentKeys(previousId: unknown, nextId: unknown): void;
}

/**
 * Daily-flow functions the entry calls. Until the daily flow installs its own, activation
 * does nothing and the progress record is read and written in its stored form only.
 */
export interface EntryHooks {
  smartActivateStudent(student: StudentRecord): void;
  smartReadProgramProgress(student: StudentRecord): ProgramProgress;
  smartWriteProgramProgress(student: StudentRecord, progress: ProgramProgress): void;
}

export const entryHooks: EntryHooks = {
  smartActivateStudent: () => {},
  smartReadProgramProgress: (student) => parseProgramProgress(parseJSON(persistentStore.get(smartProgressKey(smartStudentKey(student))))),
  smartWriteProgramProgress: (student, progress) => { writeJSON(smartProgressKey(smartStudentKey(student)), progress); },
};

export function levelColour(wpm: number): string {
  return getLevel(wpm).color;
}

const bandSpeeds = (band: string) => (Object.prototype.hasOwnProperty.call(GRADE_SPEED_BANDS, band) ? GRADE_SPEED_BANDS[band] : undefined);

const isPositiveInt = (v: unknown): v is number => typeof v === 'number' && Number.isInteger(v) && v > 0;
const positive = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v) && v > 0;

function timeOf(v: unknown, now: number): Date {
  if (typeof v === 'string' && v !== '') {
    const t = Date.parse(v);
    if (Number.isFinite(t)) return new Date(t);
  }
  return new Date(now);
}

function validTime(v: unknown): Date | null {
  if (typeof v !== 'string' || v === '') return null;
  const t = Date.parse(v);
  return Number.isFinite(t) ? new Date(t) : null;
}

/** The new student record built from the profile and what this device already held. */
export function buildEntryStudent(profile: EntryProfile, cloud: Record<string, unknown> | null, local: StudentRecord | null, now: number): StudentRecord {
  const band = profile.gradeBand !== undefined && profile.gradeBand !== null && String(profile.gradeBand) !== '' ? String(profile.gradeBand) : '6-7';
  let level = Number(profile.gradeLevel);
  if (!Number.isFinite(level) || level === 0) level = ({ '4-5': 4, '6-7': 6, '8': 8 } as Record<string, number>)[band] ?? 6;
  const speeds = bandSpeeds(band);
  const start = positive(profile.initialWpm) ? profile.initialWpm : speeds ? speeds.safe : 120;
  const initial = Math.max(40, start);
  const saved = profile.targetWpm !== undefined && profile.targetWpm !== null ? profile.targetWpm : local?.targetWpm;
  const titles: string[] = [];
  const addTitles = (list: unknown) => {
    if (!Array.isArray(list)) return;
    for (const t of list) if (typeof t === 'string' && t !== '' && !titles.includes(t)) titles.push(t);
  };
  addTitles(local?.workedTextTitles);
  addTitles(cloud?.workedTextTitles);
  const cap = profile.trainingWpmCap;
  const at = new Date(now);
  return {
    id: String(profile.id),
    teacherId: null,
    teacherName: 'Okurova',
    name: String(profile.fullName),
    trainingWpmCap: typeof cap === 'number' && Number.isFinite(cap) ? cap : null,
    workedTextTitles: titles,
    grade: band,
    gradeLevel: level,
    baselineWpm: initial,
    targetWpm: isPositiveInt(saved) ? saved : Math.max(initial, speeds ? speeds.ideal : 150),
    assignedModules: [],
    schemaVersion: LX_SCHEMA_VERSION,
    createdAt: turkishShortDate(at),
    createdAtIso: at.toISOString(),
  };
}

/** Marks the account's completed days "cloud" where this device has no mark yet. */
export function markCloudDays(progress: ProgramProgress, cloud: Record<string, unknown> | null): { progress: ProgramProgress; changed: boolean } {
  const days: unknown[] = [];
  if (cloud && Array.isArray(cloud.completedMainDays)) days.push(...cloud.completedMainDays);
  if (cloud && Array.isArray(cloud.completedMaintenanceDays)) days.push(...cloud.completedMaintenanceDays);
  const completed = { ...progress.completed };
  let changed = false;
  for (const d of days) {
    if (typeof d !== 'number' || !Number.isInteger(d) || d < 1 || d > 60) continue;
    if (completed[String(d)]) continue;
    completed[String(d)] = 'cloud';
    changed = true;
  }
  return { progress: { version: 2, completed }, changed };
}

export function hasCloudDays(cloud: Record<string, unknown> | null): boolean {
  return !!cloud && ((Array.isArray(cloud.completedMainDays) && cloud.completedMainDays.length > 0)
    || (Array.isArray(cloud.completedMaintenanceDays) && cloud.completedMaintenanceDays.length > 0));
}

/** The session list with the account's baseline, measurements and programme readings restored. */
export function restoreCloudSessions(sessions: SessionRecord[], cloud: Record<string, unknown> | null, studentId: string, grade: string, now: number): SessionRecord[] {
  const out = sessions.slice();
  if (!cloud) return out;

  const base = cloud.baselineMeasurement;
  if (isPlainObject(base) && getValidatedReadingSessions(out).length === 0) {
    const comp = normalizeComp(base.comprehensionPercent);
    if (positive(base.wpm) && comp !== null) {
      const at = timeOf(base.completedAt, now);
      const wpm = Math.round(base.wpm);
      out.unshift({
        id: `cloud-baseline-${studentId}`, date: turkishShortDate(at), savedAtIso: at.toISOString(), wpm, comp, comprehension: comp,
        module: 'Manuel Ölçüm', title: typeof base.textTitle === 'string' && base.textTitle !== '' ? base.textTitle : 'İlk manuel ölçüm',
        grade, manual: true, cloudRestored: true, accepted: true, color: levelColour(wpm),
      });
    }
  }

  const measurements = Array.isArray(cloud.readingMeasurements) ? cloud.readingMeasurements : [];
  for (const m of measurements) {
    if (!isPlainObject(m) || m.id === undefined || m.id === null || m.id === '') continue;
    const id = String(m.id);
    if (out.some((r) => r.cloudSessionId === id) || m.sessionKind === 'free_activity') continue;
    const speed = m.readingPulseWpm !== undefined && m.readingPulseWpm !== null ? m.readingPulseWpm : m.verifiedWpm;
    const comp = normalizeComp(m.comprehensionPercent);
    if (!positive(speed) || comp === null) continue;
    const wpm = Math.round(speed);
    const day = m.programDay;
    if (out.some((r) => Number(r.dailyDay) === Number(day) && r.dailyDay !== null && getSessionKind(r) === 'assessment' && r.wpm === wpm)) continue;
    const at = timeOf(m.completedAt, now);
    const dayInt = isPositiveInt(day) ? day : null;
    out.push({
      id: `cloud-reading-${id}`, cloudSessionId: id, cloudRestored: true, date: turkishShortDate(at), savedAtIso: at.toISOString(),
      dailyDay: dayInt, wpm, comp, comprehension: comp, module: 'Bulut Gün Ölçümü',
      title: typeof m.textTitle === 'string' && m.textTitle !== '' ? m.textTitle
        : typeof day === 'number' && Number.isInteger(day) ? `${day}. gün ölçümü` : 'Önceki okuma ölçümü',
      grade, assessmentRole: m.readingPulseWpm !== undefined && m.readingPulseWpm !== null ? 'pulse' : 'validation',
      sessionKind: 'assessment', accepted: true, color: levelColour(wpm),
    });
  }

  const readings = Array.isArray(cloud.completedReadingActivities) ? cloud.completedReadingActivities : [];
  for (const a of readings) {
    if (!isPlainObject(a) || a.id === undefined || a.id === null || a.id === '') continue;
    const id = String(a.id);
    if (out.some((r) => r.cloudActivityId === id)) continue;
    if (typeof a.module !== 'string' || !MANUAL_UNLOCK_MODULES.includes(a.module)) continue;
    const day = a.programDay;
    const comp = normalizeComp(a.comprehensionPercent);
    if (typeof day !== 'number' || !Number.isInteger(day) || day < 1 || day > 60) continue;
    if (typeof a.title !== 'string' || a.title === '' || !positive(a.wpm) || comp === null || comp < 70) continue;
    if (out.some((r) => Number(r.dailyDay) === day && r.module === a.module && r.title === a.title && isManualUnlockSession(r))) continue;
    const at = validTime(a.completedAt);
    if (!at) continue;
    out.push({
      id: `cloud-activity-${id}`, cloudActivityId: id, cloudRestored: true, module: a.module, title: a.title,
      wpm: Math.round(a.wpm), comp, comprehension: comp, dailyDay: day,
      dailyStepId: typeof a.dailyStepId === 'string' && a.dailyStepId !== '' ? a.dailyStepId : `cloud-activity-${id}`,
      activityOrigin: 'program', manual: false, accepted: true, grade, date: turkishShortDate(at), savedAtIso: at.toISOString(),
    });
  }
  return out;
}

export interface IntakeDeps {
  shell: ShellController;
  account: EntryAccount;
  hooks?: EntryHooks;
  now?: () => number;
  store?: GuardedStore;
}

/** The access intake: ends in the shell's openStudent, or does nothing without a profile. */
export function studentAccessIntake(result: EntryAccess | null | undefined, { shell, account, hooks = entryHooks, now = Date.now }: IntakeDeps): StudentRecord | null {
  const profile = result?.student;
  if (!isPlainObject(profile) || profile.id === undefined || profile.id === null || profile.id === ''
    || profile.fullName === undefined || profile.fullName === null || profile.fullName === '') return null;
  const cloud = isPlainObject(result!.cloudProgress) ? result!.cloudProgress : null;
  const id = String(profile.id);
  const prevRaw = result!.previousLocalStudentId;
  const prev = prevRaw !== undefined && prevRaw !== null && String(prevRaw) !== '' && String(prevRaw) !== id ? String(prevRaw) : null;

  const state = shell.getState();
  const local = state.roster.find((r) => String(r.id) === id) ?? null;
  const student = buildEntryStudent(profile, cloud, local, now());

  if (prev) {
    try { account.migrateLocalStudentKeys(prev, id); } catch { /* the stored keys stay where they were */ }
  }

  if (hasCloudDays(cloud)) {
    try {
      const marked = markCloudDays(hooks.smartReadProgramProgress(student), cloud);
      if (marked.changed) hooks.smartWriteProgramProgress(student, marked.progress);
    } catch { /* the days come back at the next sign-in */ }
  }

  const latest = shell.getState();
  shell.setRoster([...latest.roster.filter((r) => String(r.id) !== id && (prev === null || String(r.id) !== prev)), student]);

  if ((profile.targetWpm === undefined || profile.targetWpm === null) && local && local.targetWpm !== undefined && local.targetWpm !== null) {
    try { account.rememberInitialTarget(id, local.targetWpm); } catch { /* kept locally anyway */ }
  }

  const all = shell.getState().allData;
  const has = (k: string) => Object.prototype.hasOwnProperty.call(all, k);
  const source: StudentData = prev && has(prev) ? all[prev] : studentDataOf(all, id);
  const data: StudentData = { ...source, sessions: restoreCloudSessions(source.sessions ?? [], cloud, id, student.grade, now()) };
  if (prev && has(prev)) shell.dropStudentData(prev);

  try { hooks.smartActivateStudent(student); } catch { /* the programme starts on its own when opened */ }
  shell.openStudent(student, data);
  return student;
}

/** Fields the account's profile owns on the local record; null when nothing changes. */
export function mergeProfile(record: StudentRecord, profile: EntryProfile): StudentRecord | null {
  const cap = profile.trainingWpmCap;
  const next: StudentRecord = {
    ...record,
    trainingWpmCap: typeof cap === 'number' && Number.isFinite(cap) ? cap : null,
    name: typeof profile.fullName === 'string' && profile.fullName !== '' ? profile.fullName : record.name,
    targetWpm: isPositiveInt(profile.targetWpm) ? profile.targetWpm : record.targetWpm,
  };
  return next.trainingWpmCap === record.trainingWpmCap && next.name === record.name && next.targetWpm === record.targetWpm ? null : next;
}
