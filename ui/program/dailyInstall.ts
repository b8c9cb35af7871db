// Starts the daily flow and links it to the programme core: the plan's readers of the
// selected day and done steps, student activation and study time. The shell plugs what
// this hands back into its own slots and hooks (shell/dailyWiring.ts); the programme
// never reaches into the shell.
import { registerRekeyHook, studentDataOf, type SessionRecord, type StudentData, type StudentRecord } from '../store';
import { syncHooks } from '../sync/progressSync';
import { buildSmartReadingPlan } from './plan';
import { smartInterpretReadingPerformance } from './decision';
import { lxMainProgramSessions } from './levels';
import { setProgramReaders } from './readers';
import { linkProgramCore, programWork } from './dailyCore';
import {
  dailyEnv, doneOfDay, isDayCompleted, smartActivateStudent, smartGetSelectedDay, smartProgramAccess, smartReadProgramProgress,
  smartWriteProgramProgress,
} from './dailyProgress';
import { lxMainProgramRouteActive } from './dailyRoute';
import { continueSource } from './DailyContinue';
import { LXDayClosing } from './DayClosing';
import { attentionImproved, buildEvidence, chooseMessage } from './closing';
import { installStudyTime, type StudyTime } from './studyTime';
import type { DailyPlan } from './dailyTypes';

declare global {
  interface Window {
    LXStudyTime?: StudyTime;
    LXDayClosing?: { Card: typeof LXDayClosing; buildEvidence: typeof buildEvidence; chooseMessage: typeof chooseMessage; attentionImproved: typeof attentionImproved };
  }
}

/** Whether a homework assignment of this student (not of another one signed in before) is active. */
function homeworkActiveFor(student: StudentRecord): boolean {
  try {
    const active = (window as { LXHomework?: { getActive?: () => unknown } }).LXHomework?.getActive?.() as { studentId?: unknown } | null | undefined;
    return !!active && String(active.studentId ?? '') === String(student.id);
  } catch { return false; }
}

/** What kind of time the open module is: programme work, a repeat of a finished day, homework or free. */
export function studyIntervalOf(student: StudentRecord, sessions: readonly SessionRecord[]): { day: number; kind: string; workExists: boolean } {
  if (homeworkActiveFor(student)) return { day: 1, kind: 'homework', workExists: false };
  if (!lxMainProgramRouteActive()) return { day: 1, kind: 'manual', workExists: false };
  const day = smartGetSelectedDay(student);
  const repeat = isDayCompleted(smartProgramAccess(student), day);
  const workExists = programWork(sessions).some((s) => Number(s.dailyDay) === day);
  return { day, kind: repeat ? 'program_repeat' : 'program', workExists };
}

/** What the shell plugs in: the study time of an entered module and the student entry's hooks. */
export interface DailyFlowLinks {
  onModuleEnter(moduleKey: string, student: StudentRecord, sessions: readonly SessionRecord[]): () => void;
  entry: {
    smartActivateStudent(student: StudentRecord): void;
    smartReadProgramProgress(student: StudentRecord): ReturnType<typeof smartReadProgramProgress>;
    smartWriteProgramProgress(student: StudentRecord, progress: Parameters<typeof smartWriteProgramProgress>[1]): void;
  };
}

/** The little of the running shell the daily flow reads. */
export interface DailyShell {
  getState(): { allData: Record<string, StudentData>; currentStudent: StudentRecord | null };
  subscribe(listener: () => void): unknown;
}

/** Everything that does not need the shell itself; runs before the shell is drawn. */
export function installDailyFlow(win: Window = window): DailyFlowLinks {
  linkProgramCore({
    buildSmartReadingPlan: (student, sd, day) => buildSmartReadingPlan(student, sd, day) as unknown as DailyPlan,
    smartInterpretReadingPerformance: (wpm, comp) => smartInterpretReadingPerformance(wpm, comp),
    lxMainProgramSessions: (sessions) => lxMainProgramSessions(sessions),
  });
  setProgramReaders({
    selectedDay: (student) => smartGetSelectedDay(student),
    completedSteps: (student, day) => doneOfDay(student, day),
    now: () => dailyEnv.now(),
  });

  const studyTime = installStudyTime(win);
  Object.defineProperty(win, 'LXStudyTime', { value: studyTime, configurable: true, enumerable: true, writable: false });
  registerRekeyHook('studyTime', (oldId, newId) => studyTime.migrateStudent(oldId, newId));
  // The upload queue closes a completed day's study time when it captures the day.
  syncHooks.closeDayCoverage = (studentId, day) => {
    const c = studyTime.completeProgramDay(studentId, day);
    return c ? { seconds: c.seconds, fromDayStart: c.fromStart } : null;
  };
  syncHooks.rekeyStudyTime = (oldId, newId) => studyTime.migrateStudent(oldId, newId);
  win.LXDayClosing = { Card: LXDayClosing, buildEvidence, chooseMessage, attentionImproved };
  return {
    onModuleEnter: (moduleKey, student, sessions) => {
      const { day, kind, workExists } = studyIntervalOf(student, sessions);
      return studyTime.enter(String(student.id), moduleKey, day, kind, workExists);
    },
    entry: {
      smartActivateStudent: (student) => smartActivateStudent(student),
      smartReadProgramProgress: (student) => smartReadProgramProgress(student),
      smartWriteProgramProgress: (student, progress) => smartWriteProgramProgress(student, progress),
    },
  };
}

/** The parts that need the running shell: live data and student activation. */
export function connectDailyFlow(shell: DailyShell): void {
  continueSource.data = (id) => studentDataOf(shell.getState().allData, id);
  let activeId: string | null = null;
  const sync = () => {
    const s = shell.getState().currentStudent;
    const id = s ? String(s.id) : null;
    if (id === activeId) return;
    activeId = id;
    if (s) { try { smartActivateStudent(s); } catch { /* the day state refreshes again on its next use */ } }
  };
  shell.subscribe(sync);
  sync();
}
