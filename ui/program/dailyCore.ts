// The daily flow calls the programme core (plan builder, reading verdict, the filter to
// programme work) through this one object, so the flow, the intake and the closing card
// run against whatever core is installed and tests can hand in a small plan of their own.
import type { SessionRecord, StudentData, StudentRecord } from '../store';
import type { DailyPlan, ReadingVerdict } from './dailyTypes';

export interface ProgramCore {
  buildSmartReadingPlan: ((student: StudentRecord, sd: StudentData, day?: number) => DailyPlan) | null;
  smartInterpretReadingPerformance: ((wpm: number, comp: number | null) => ReadingVerdict) | null;
  lxMainProgramSessions: ((sessions: readonly SessionRecord[]) => SessionRecord[]) | null;
}

export const programCore: ProgramCore = {
  buildSmartReadingPlan: null,
  smartInterpretReadingPerformance: null,
  lxMainProgramSessions: null,
};

export function linkProgramCore(links: Partial<ProgramCore>): void {
  Object.assign(programCore, links);
}

/** The plan of a programme day, or null while no plan builder is installed or it failed. */
export function planFor(student: StudentRecord | null | undefined, sd: StudentData | null | undefined, day: number): DailyPlan | null {
  const build = programCore.buildSmartReadingPlan;
  if (!build || !student) return null;
  try {
    const plan = build(student, sd && Array.isArray(sd.sessions) ? sd : { sessions: [], level: null }, day);
    return plan && Array.isArray(plan.steps) ? plan : null;
  } catch {
    return null;
  }
}

/** The student's programme work; every session while no filter is installed. */
export function programWork(sessions: readonly SessionRecord[] | null | undefined): SessionRecord[] {
  const list = Array.isArray(sessions) ? sessions : [];
  const filter = programCore.lxMainProgramSessions;
  if (!filter) return list.slice();
  try { return filter(list); } catch { return list.slice(); }
}

export function readingVerdict(wpm: number, comp: number | null): ReadingVerdict | null {
  const interpret = programCore.smartInterpretReadingPerformance;
  if (!interpret) return null;
  try { return interpret(wpm, comp); } catch { return null; }
}
