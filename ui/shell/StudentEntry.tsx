// Plugs the account's access screen into the shell and keeps the student entry running:
// the intake, the account-state merge, logout with its question, the target hand-over
// and the completed-day hand-over to the upload queue.
import type { ShellController } from './shellState';
import { shellSlots } from './Shell';
import { entryHooks, mergeProfile, studentAccessIntake, type EntryHooks } from './studentEntry';
import { installSync, type SyncParts } from '../sync';
import { isPlainObject, type StudentRecord } from '../store';

export const LOGOUT_QUESTION = 'Öğrenci hesabından çıkılsın mı? Kaydedilmiş çalışmalar silinmez. Gönderilmeyi bekleyen kayıtlar bu cihazda korunur.';
export const PROGRAM_DAY_COMPLETED_EVENT = 'lx-program-day-completed';
export const HISTORY_INTERVAL_MS = 60000;

/** Completed programme days of this device (not the ones the account reported). */
export function localCompletedDays(hooks: EntryHooks, student: StudentRecord): number[] {
  const progress = hooks.smartReadProgramProgress(student);
  return Object.entries(progress.completed)
    .filter(([, mark]) => mark !== 'cloud')
    .map(([day]) => Number(day))
    .filter((d) => Number.isInteger(d) && d >= 1);
}

export interface EntryWiring {
  handOver(): void;
  stop(): void;
}

export function wireStudentEntry(win: Window, shell: ShellController, parts: SyncParts, hooks: EntryHooks = entryHooks): EntryWiring {
  const { account, confirm, sync, ui } = parts;
  const AccessScreen = ui.AccessScreen;

  shellSlots.StudentEntry = function StudentEntry({ shell: s }: { shell: ShellController }) {
    return <AccessScreen onReady={(result) => { studentAccessIntake(result, { shell: s, account, hooks }); }} />;
  };

  // Leaving the account is part of every logout; the roster, the lists and the queue stay.
  const plainLogout = shell.logout;
  shell.logout = () => {
    try { account.signOutStudent(); } catch { /* the screen changes all the same */ }
    plainLogout();
  };
  shellSlots.requestLogout = (confirmed) => {
    void confirm.ask(LOGOUT_QUESTION).then((ok) => { if (ok) confirmed(); });
  };

  // A target set on this device becomes the account's initial target if it has none.
  const plainUpdate = shell.onUpdateStudent;
  shell.onUpdateStudent = (student) => {
    plainUpdate(student);
    try { if (student && isPlainObject(student)) account.rememberInitialTarget(student.id, student.targetWpm); } catch { /* local record kept */ }
  };

  function handOver(): void {
    try {
      const st = shell.getState();
      const student = st.currentStudent;
      if (!st.storageReady || !student) return;
      const sessions = st.allData[String(student.id)]?.sessions ?? [];
      sync.captureHistory({ student, sessions, completedDays: localCompletedDays(hooks, student) });
    } catch { /* the next trigger tries again */ }
  }

  function mergeAccount(): void {
    const profile = account.getState().student;
    if (!isPlainObject(profile) || profile.id === undefined || profile.id === null || profile.id === '') return;
    const id = String(profile.id);
    const st = shell.getState();
    let changed = false;
    const roster = st.roster.map((r) => {
      if (String(r.id) !== id) return r;
      const next = mergeProfile(r, profile);
      if (next) changed = true;
      return next ?? r;
    });
    if (changed) shell.setRoster(roster);
    const current = shell.getState().currentStudent;
    if (current && String(current.id) === id) {
      const next = mergeProfile(current, profile);
      // The plain update: the merge must not hand the target back to the account.
      if (next) plainUpdate(next);
    }
  }

  const offAccount = account.subscribe(() => { mergeAccount(); handOver(); });
  let currentId: string | null = null;
  const offShell = shell.subscribe(() => {
    const st = shell.getState();
    const id = st.storageReady && st.currentStudent ? String(st.currentStudent.id) : null;
    if (id !== currentId) {
      currentId = id;
      if (id !== null) handOver();
    }
  });
  const onDay = (e: Event) => {
    const detail = (e as CustomEvent).detail;
    const cur = shell.getState().currentStudent;
    if (cur && isPlainObject(detail) && String(detail.studentId) === String(cur.id)) handOver();
  };
  const onVisible = () => { if (win.document.visibilityState === 'visible') handOver(); };
  win.addEventListener(PROGRAM_DAY_COMPLETED_EVENT, onDay);
  win.addEventListener('online', handOver);
  win.addEventListener('focus', handOver);
  win.document.addEventListener('visibilitychange', onVisible);
  const timer = win.setInterval(handOver, HISTORY_INTERVAL_MS);

  return {
    handOver,
    stop() {
      offAccount();
      offShell();
      win.removeEventListener(PROGRAM_DAY_COMPLETED_EVENT, onDay);
      win.removeEventListener('online', handOver);
      win.removeEventListener('focus', handOver);
      win.document.removeEventListener('visibilitychange', onVisible);
      win.clearInterval(timer);
    },
  };
}

/** Starts the account parts and the student entry for the window's shell. */
export function installStudentEntry(win: Window, shell: ShellController): EntryWiring {
  return wireStudentEntry(win, shell, installSync(win));
}
