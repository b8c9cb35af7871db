// The few stored values the plan and the text choice read: the selected programme
// day, the completed steps of a day and the text exposure list. They come through
// small reader functions so that the daily flow can install its own (with its
// migration and opening rules) and tests can hand in fixed values.
import { parseProgramProgress, parseStepList, smartDoneKey, smartProgressKey, smartSelectedDayKey } from './dayState';
import { smartStudentKey } from './keys';
import { isPlainObject } from './records';
import { parseJSON, persistentStore, type GuardedStore } from './storage';

export interface StudentRef { id?: unknown; name?: unknown }

export interface ProgramReaders {
  /** The programme day the student works on (1 to 60). */
  selectedDay(student: StudentRef | null | undefined): number;
  /** Step ids already done on the given day. */
  completedSteps(student: StudentRef | null | undefined, day: number): Iterable<string>;
  /** The raw stored exposure list of a student id (anything; it is checked on use). */
  exposure(studentId: string): unknown;
  /** The clock of `updatedAt` stamps. */
  now(): Date;
}

export const TEXT_EXPOSURE_PREFIX = 'lx_daily_text_exposure:';
export const textExposureKey = (studentId: string) => `${TEXT_EXPOSURE_PREFIX}${studentId}`;

export const MAX_PROGRAM_DAY = 60;

const clampDay = (n: number) => Math.min(MAX_PROGRAM_DAY, Math.max(1, n));

/**
 * Without the daily flow's own reader: the stored choice, else the day after the
 * last of the consecutive completed days.
 */
export function storedSelectedDay(student: StudentRef | null | undefined, store: GuardedStore = persistentStore): number {
  const sk = smartStudentKey(student);
  const raw = store.get(smartSelectedDayKey(sk));
  const chosen = raw !== null && /^\s*\d+\s*$/.test(raw) ? Number(raw) : Number.NaN;
  if (Number.isInteger(chosen) && chosen >= 1 && chosen <= MAX_PROGRAM_DAY) return chosen;
  const completed = parseProgramProgress(parseJSON(store.get(smartProgressKey(sk)))).completed;
  let highest = 0;
  while (highest < MAX_PROGRAM_DAY && Object.prototype.hasOwnProperty.call(completed, String(highest + 1))) highest += 1;
  return clampDay(highest + 1);
}

export function storedCompletedSteps(student: StudentRef | null | undefined, day: number, store: GuardedStore = persistentStore): string[] {
  return parseStepList(parseJSON(store.get(smartDoneKey(smartStudentKey(student), day))));
}

export function storedExposure(studentId: string, store: GuardedStore = persistentStore): unknown {
  return parseJSON(store.get(textExposureKey(studentId)));
}

const defaults: ProgramReaders = {
  selectedDay: (student) => storedSelectedDay(student),
  completedSteps: (student, day) => storedCompletedSteps(student, day),
  exposure: (id) => storedExposure(id),
  now: () => new Date(),
};

let installed: ProgramReaders = { ...defaults };

/** The daily flow installs its readers here; a missing entry keeps the stored-value default. */
export function setProgramReaders(readers: Partial<ProgramReaders> | null): void {
  installed = { ...defaults };
  if (!readers || !isPlainObject(readers)) return;
  for (const k of Object.keys(defaults) as Array<keyof ProgramReaders>) {
    if (typeof readers[k] === 'function') (installed as unknown as Record<string, unknown>)[k] = readers[k];
  }
}

export function programReaders(override?: Partial<ProgramReaders> | null): ProgramReaders {
  if (!override) return installed;
  return { ...installed, ...Object.fromEntries(Object.entries(override).filter(([, v]) => typeof v === 'function')) } as ProgramReaders;
}

/** A reader may fail; the fallback keeps the plan buildable. */
export function safeSelectedDay(readers: ProgramReaders, student: StudentRef | null | undefined): number {
  try {
    const d = Number(readers.selectedDay(student));
    return Number.isFinite(d) ? clampDay(Math.trunc(d)) : 1;
  } catch { return 1; }
}

export function safeCompletedSteps(readers: ProgramReaders, student: StudentRef | null | undefined, day: number): Set<string> {
  try {
    const out = new Set<string>();
    for (const id of readers.completedSteps(student, day) ?? []) if (typeof id === 'string' && id !== '') out.add(id);
    return out;
  } catch { return new Set(); }
}

/** The exposure list as family strings; a damaged value counts as empty. */
export function safeExposure(readers: ProgramReaders, studentId: string): string[] {
  try {
    const raw = readers.exposure(studentId);
    return Array.isArray(raw) ? raw.filter((x): x is string => typeof x === 'string' && x !== '') : [];
  } catch { return []; }
}

export function safeNow(readers: ProgramReaders): Date {
  try {
    const d = readers.now();
    return d instanceof Date && Number.isFinite(d.getTime()) ? d : new Date();
  } catch { return new Date(); }
}
