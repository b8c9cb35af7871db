// Which programme days are open, which day is selected and which steps of it are done.
// Days advance by completion; at most two new days can be completed on one local
// calendar day. Every value is read at the moment of use and rewritten whole.
import {
  ALLDATA_KEY, canonicalTurkishDate, compareCalendarDays, isPlainObject, parseJSON, parseProgramProgress,
  parseStepList, parseTurkishShortDate, persistentStore, sessionStore, smartActiveDateKey, smartDoneKey,
  smartProgressKey, smartSelectedDayKey, smartStudentKey, turkishShortDate,
  type GuardedStore, type ProgramProgress, type SessionRecord,
} from '../store';
import { programWork } from './dailyCore';

export const MAX_DAY = 60;
export const MAIN_DAYS = 30;
export const PROGRAM_DAY_COMPLETED_EVENT = 'lx-program-day-completed';
export const OWNER_KEY = 'smart_active_student_key';
export const ENDING_STEPS: readonly string[] = ['daily_reading_pulse', 'validated_weekly_measurement', 'daily_understanding_check', 'compspeed2'];

export interface StudentRef { id?: unknown; name?: unknown }

// ---------------------------------------------------------------- clock and stores

export interface DailyEnv {
  now: () => Date;
  persistent: GuardedStore;
  session: GuardedStore;
}

export const dailyEnv: DailyEnv = { now: () => new Date(), persistent: persistentStore, session: sessionStore };

/** Tests fix the clock and may hand in other stores; null restores the defaults. */
export function setDailyEnv(patch: Partial<DailyEnv> | null): void {
  if (!patch) { Object.assign(dailyEnv, { now: () => new Date(), persistent: persistentStore, session: sessionStore }); return; }
  Object.assign(dailyEnv, patch);
}

export const todayKey = () => turkishShortDate(dailyEnv.now());

function emit(name: string, detail: unknown): void {
  try { globalThis.dispatchEvent?.(new CustomEvent(name, { detail })); } catch { /* no event target */ }
}

// ---------------------------------------------------------------- progress record

function studentIdOf(student: StudentRef | null | undefined): string | null {
  const id = student?.id;
  if ((typeof id === 'string' && id !== '') || (typeof id === 'number' && Number.isFinite(id))) return String(id);
  return null;
}

// The stored all-data map is read on every progress read; the last parse is kept while
// the stored text stays the same, so frequent checks do not parse a long history again.
let parsedAllData: { raw: string | null; value: unknown } = { raw: null, value: null };

/** The student's stored sessions, read straight from the stored all-data map. */
function storedSessions(student: StudentRef | null | undefined): SessionRecord[] {
  const id = studentIdOf(student);
  if (id === null) return [];
  const raw = dailyEnv.persistent.get(ALLDATA_KEY);
  if (raw !== parsedAllData.raw) parsedAllData = { raw, value: parseJSON(raw) };
  const all = parsedAllData.value;
  if (!isPlainObject(all) || !Object.prototype.hasOwnProperty.call(all, id)) return [];
  const data = all[id];
  if (!isPlainObject(data) || !Array.isArray(data.sessions)) return [];
  return data.sessions.filter(isPlainObject) as SessionRecord[];
}

function dayNumber(v: unknown): number | null {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : Number.NaN;
  return Number.isInteger(n) && n >= 1 && n <= MAX_DAY ? n : null;
}

interface DayEvidence { steps: Set<string>; date: string }

/** Per programme day: the step ids its valid sessions prove, and the date of the last one. */
function sessionEvidence(sessions: readonly SessionRecord[]): Map<number, DayEvidence> {
  const out = new Map<number, DayEvidence>();
  for (const s of sessions) {
    const day = dayNumber(s.dailyDay);
    if (day === null || typeof s.dailyStepId !== 'string' || s.dailyStepId === '' || s.invalidReading === true) continue;
    const e = out.get(day) ?? { steps: new Set<string>(), date: 'legacy' };
    e.steps.add(s.dailyStepId);
    e.date = canonicalTurkishDate(s.date) ?? 'legacy';
    out.set(day, e);
  }
  return out;
}

const endsDay = (steps: Iterable<string>) => { for (const id of steps) if (ENDING_STEPS.includes(id)) return true; return false; };
const provesDay = (steps: Set<string>) => steps.size >= 4 && endsDay(steps);

const escapeRe = (s: string) => s.replace(/[.*+?^${}()|[\]\\-]/g, '\\$&');

/** Keys of the older completed-step forms of one student, with day and (when dated) date. */
function olderDoneKeys(sk: string, keys: readonly string[]): Array<{ key: string; day: number; date: string | null; form: 'dated' | 'v2' | 'plain' }> {
  const e = escapeRe(sk);
  const dated = new RegExp(`^smart_daily_done_${e}_date_(\\d{1,2}\\.\\d{1,2}\\.\\d{4})_day_(\\d{1,2})$`);
  const v2 = new RegExp(`^smart_daily_done_v2_${e}_day_(\\d{1,2})$`);
  const plain = new RegExp(`^smart_daily_done_${e}_day_(\\d{1,2})$`);
  const out: Array<{ key: string; day: number; date: string | null; form: 'dated' | 'v2' | 'plain' }> = [];
  for (const key of keys) {
    let m = dated.exec(key);
    if (m) {
      const day = dayNumber(m[2]);
      const date = canonicalTurkishDate(m[1]);
      if (day !== null && date !== null) out.push({ key, day, date, form: 'dated' });
      continue;
    }
    m = v2.exec(key);
    if (m) { const day = dayNumber(m[1]); if (day !== null) out.push({ key, day, date: null, form: 'v2' }); continue; }
    m = plain.exec(key);
    if (m) { const day = dayNumber(m[1]); if (day !== null) out.push({ key, day, date: null, form: 'plain' }); }
  }
  return out;
}

function writeProgress(sk: string, progress: ProgramProgress): void {
  try { dailyEnv.persistent.set(smartProgressKey(sk), JSON.stringify({ version: 2, completed: progress.completed })); } catch { /* dropped */ }
}

/** Stores a progress record whole (the student entry marks the account's days this way). */
export function smartWriteProgramProgress(student: StudentRef | null | undefined, progress: ProgramProgress): void {
  if (progress && typeof progress === 'object' && progress.completed && typeof progress.completed === 'object') writeProgress(smartStudentKey(student), progress);
}

/**
 * The progress record with older completion evidence merged in; written back on every
 * read. Older forms only fill in past days: a day completed today is recorded only by
 * `smartMarkProgramDayComplete`.
 */
export function smartReadProgramProgress(student: StudentRef | null | undefined): ProgramProgress {
  const sk = smartStudentKey(student);
  const progress = parseProgramProgress(parseJSON(dailyEnv.persistent.get(smartProgressKey(sk))));
  const today = todayKey();
  const evidence = sessionEvidence(storedSessions(student));

  for (const k of olderDoneKeys(sk, dailyEnv.persistent.keys())) {
    const fromSessions = evidence.get(k.day);
    const steps = new Set(parseStepList(parseJSON(dailyEnv.persistent.get(k.key))));
    if (fromSessions) for (const id of fromSessions.steps) steps.add(id);
    const date = k.date ?? fromSessions?.date ?? 'legacy';
    if (date !== 'legacy' && date === today) continue;
    if (!provesDay(steps)) continue;
    if (k.form === 'v2' && !(fromSessions && provesDay(fromSessions.steps))) continue;
    progress.completed[String(k.day)] = date;
  }
  for (const [day, e] of evidence) {
    if (Object.prototype.hasOwnProperty.call(progress.completed, String(day))) continue;
    if (e.date !== 'legacy' && e.date === today) continue;
    if (provesDay(e.steps)) progress.completed[String(day)] = e.date;
  }
  writeProgress(sk, progress);
  return progress;
}

// ---------------------------------------------------------------- access

export interface ProgramAccess {
  progress: ProgramProgress;
  highestCompleted: number;
  completedToday: number;
  nextDay: number;
  canOpen(day: unknown): boolean;
}

export function accessFromProgress(progress: ProgramProgress, today: string = todayKey()): ProgramAccess {
  const done = (d: number) => Object.prototype.hasOwnProperty.call(progress.completed, String(d));
  let highest = 0;
  while (highest < MAX_DAY && done(highest + 1)) highest += 1;
  let completedToday = 0;
  for (let d = 1; d <= highest; d += 1) if (progress.completed[String(d)] === today) completedToday += 1;
  const nextDay = Math.min(MAX_DAY, highest + 1);
  return {
    progress, highestCompleted: highest, completedToday, nextDay,
    canOpen(day) {
      if (typeof day !== 'number' || !Number.isInteger(day) || day < 1 || day > MAX_DAY) return false;
      if (day <= highest) return true;
      return day === nextDay && highest < MAX_DAY && completedToday < 2;
    },
  };
}

export function smartProgramAccess(student: StudentRef | null | undefined): ProgramAccess {
  return accessFromProgress(smartReadProgramProgress(student));
}

export function isDayCompleted(access: ProgramAccess, day: number): boolean {
  return Object.prototype.hasOwnProperty.call(access.progress.completed, String(day));
}

/** Records the next day as completed today; true only when newly recorded. */
export function smartMarkProgramDayComplete(student: StudentRef | null | undefined, day: number): boolean {
  const access = smartProgramAccess(student);
  if (!access.canOpen(day) || isDayCompleted(access, day) || day !== access.highestCompleted + 1) return false;
  const sk = smartStudentKey(student);
  const completed = { ...access.progress.completed, [String(day)]: todayKey() };
  writeProgress(sk, { version: 2, completed });
  emit(PROGRAM_DAY_COMPLETED_EVENT, { studentId: studentIdOf(student) ?? sk, day });
  return true;
}

// ---------------------------------------------------------------- day state and activation

function clearSessionRoute(keepOwner: boolean): void {
  for (const key of dailyEnv.session.keys()) {
    if (!key.startsWith('smart_')) continue;
    if (keepOwner && key === OWNER_KEY) continue;
    dailyEnv.session.remove(key);
  }
}

/**
 * On the first access of a new calendar day the open route and the selection are
 * dropped, so a route left open over midnight is closed.
 */
export function smartEnsureFreshDailyState(student: StudentRef | null | undefined): void {
  const sk = smartStudentKey(student);
  const today = todayKey();
  if (dailyEnv.persistent.get(smartActiveDateKey(sk)) === today) return;
  clearSessionRoute(true);
  dailyEnv.persistent.remove(smartSelectedDayKey(sk));
  dailyEnv.persistent.set(smartActiveDateKey(sk), today);
  dailyEnv.session.set(OWNER_KEY, sk);
}

/** A student enters: another student's open route is closed and a finished selection dropped. */
export function smartActivateStudent(student: StudentRef | null | undefined): void {
  const sk = smartStudentKey(student);
  if (dailyEnv.session.get(OWNER_KEY) !== sk) clearSessionRoute(false);
  dailyEnv.session.set(OWNER_KEY, sk);
  smartEnsureFreshDailyState(student);
  const stored = storedSelection(sk);
  if (stored !== null && isDayCompleted(smartProgramAccess(student), stored)) dailyEnv.persistent.remove(smartSelectedDayKey(sk));
}

// ---------------------------------------------------------------- selected day

function storedSelection(sk: string): number | null {
  const raw = dailyEnv.persistent.get(smartSelectedDayKey(sk));
  if (raw === null || !/^\s*\d+\s*$/.test(raw)) return null;
  const n = Number(raw);
  return Number.isInteger(n) ? n : null;
}

export function selectedDayFrom(access: ProgramAccess, stored: number | null): number {
  if (stored !== null && access.canOpen(stored)) return stored;
  if (access.canOpen(access.nextDay)) return access.nextDay;
  return Math.max(1, access.highestCompleted);
}

export function smartGetSelectedDay(student: StudentRef | null | undefined): number {
  smartEnsureFreshDailyState(student);
  return selectedDayFrom(smartProgramAccess(student), storedSelection(smartStudentKey(student)));
}

export function smartSetSelectedDay(student: StudentRef | null | undefined, day: unknown): number {
  const n = typeof day === 'number' ? day : Number(day);
  const clamped = Number.isFinite(n) ? Math.min(MAX_DAY, Math.max(1, Math.trunc(n))) : 1;
  // Refresh first, or the first read of a new day would drop the choice just made.
  smartEnsureFreshDailyState(student);
  if (smartProgramAccess(student).canOpen(clamped)) dailyEnv.persistent.set(smartSelectedDayKey(smartStudentKey(student)), String(clamped));
  return clamped;
}

// ---------------------------------------------------------------- completed steps

/** The done set of one day; an empty new key falls back to the newest dated older key. */
export function doneOfDay(student: StudentRef | null | undefined, day: number): Set<string> {
  smartEnsureFreshDailyState(student);
  const sk = smartStudentKey(student);
  const key = smartDoneKey(sk, day);
  const raw = parseJSON(dailyEnv.persistent.get(key));
  if (Array.isArray(raw)) return new Set(parseStepList(raw));
  let newest: { key: string; date: string } | null = null;
  for (const k of olderDoneKeys(sk, dailyEnv.persistent.keys())) {
    if (k.form !== 'dated' || k.day !== day || k.date === null) continue;
    if (!newest || compareCalendarDays(parseTurkishShortDate(k.date)!, parseTurkishShortDate(newest.date)!) > 0) newest = { key: k.key, date: k.date };
  }
  if (!newest) return new Set();
  const steps = parseStepList(parseJSON(dailyEnv.persistent.get(newest.key)));
  dailyEnv.persistent.set(key, JSON.stringify(steps));
  return new Set(steps);
}

export function saveDoneOfDay(student: StudentRef | null | undefined, day: number, done: Iterable<string>): void {
  dailyEnv.persistent.set(smartDoneKey(smartStudentKey(student), day), JSON.stringify([...new Set(done)]));
}

export function smartGetDone(student: StudentRef | null | undefined): Set<string> {
  return doneOfDay(student, smartGetSelectedDay(student));
}

export function smartSaveDone(student: StudentRef | null | undefined, done: Iterable<string>): void {
  saveDoneOfDay(student, smartGetSelectedDay(student), done);
}

export function smartMarkCurrentDone(student: StudentRef | null | undefined): Set<string> {
  const done = smartGetDone(student);
  const id = dailyEnv.session.get('smart_daily_current_step_id');
  if (id) {
    done.add(id);
    smartSaveDone(student, done);
  }
  return done;
}

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const hasComp = (s: SessionRecord) => num(s.comp) !== null || num(s.comprehension) !== null;

/** A line scan that ran to its end: it counts by completion, not by speed. */
export function isCompletedLineScan(s: SessionRecord): boolean {
  return s.module === 'Satır Tarama' && s.trainingOnly === true && s.completionOnly === true && s.completed === true
    && (num(s.seconds) ?? 0) > 0 && s.wpm === 0 && typeof s.title === 'string' && s.title.trim() !== '';
}

export function isCompletedLadder(s: SessionRecord): boolean {
  return s.module === 'Hız Merdiveni' && s.trainingOnly === true && s.completionOnly === true && s.completed === true
    && s.lapsCompleted === 2 && (num(s.completedReadingWords) ?? 0) > 0;
}

const SELF_STUDY = new Set([
  'Bant Dorad', 'Blok Dorad', 'Pointer Dorad', 'Sütun Dorad', 'Geri Atlama', 'İç Sesi Azaltma', 'Hız Merdiveni',
  'Satır Tarama', 'Ritim Dorad', 'Doğal Metne Aktarım', 'Serbest Test', 'Hız-Anlama', 'Hız-Anlama Dengesi',
]);

/** Whether a stored programme session proves that its step was done. */
export function sessionProvesStep(s: SessionRecord): boolean {
  if (typeof s.module !== 'string') return false;
  if (SELF_STUDY.has(s.module) && hasComp(s) && ((num(s.wpm) ?? 0) > 0 || isCompletedLineScan(s) || s.invalidReading === true)) return true;
  if (s.module === 'Kelime Avcısı') return s.completed === true;
  if (s.module === 'Göz Egzersizi') return s.durationCompleted === true;
  if (s.module === 'Büyüteç') return s.trainingOnly === true && s.trialCount === 24 && num(s.attentionScore) !== null;
  return isCompletedLadder(s);
}

/** Adds the steps the stored programme sessions of a day prove; saves when the set grew. */
export function smartRestoreSavedReadingSteps(student: StudentRef | null | undefined, day: number, sessions: readonly SessionRecord[]): Set<string> {
  const done = doneOfDay(student, day);
  const before = done.size;
  for (const s of programWork(sessions)) {
    if (dayNumber(s.dailyDay) !== day || typeof s.dailyStepId !== 'string' || s.dailyStepId === '') continue;
    if (sessionProvesStep(s)) done.add(s.dailyStepId);
  }
  if (done.size > before) saveDoneOfDay(student, day, done);
  return done;
}
