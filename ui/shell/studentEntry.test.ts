import { afterEach, describe, expect, it, vi } from 'vitest';
import { createShell, type ShellController } from './shellState';
import { buildEntryStudent, mergeProfile, restoreCloudSessions, studentAccessIntake, type EntryHooks } from './studentEntry';
import { wireStudentEntry, type EntryWiring } from './StudentEntry';
import { shellSlots } from './Shell';
import { createRecordStore, type ProgramProgress, type SessionRecord, type StudentRecord } from '../store';
import { memoryStore } from '../sync/testing';
import type { SyncParts } from '../sync';

const NOW = Date.UTC(2026, 4, 2, 9, 0, 0);

function rig(progress: ProgramProgress = { version: 2, completed: {} }) {
  const shell = createShell({ store: createRecordStore(memoryStore()), peers: { measurement: () => null, homework: () => null } });
  const account = { rememberInitialTarget: vi.fn(), migrateLocalStudentKeys: vi.fn() };
  let stored = progress;
  const hooks: EntryHooks = {
    smartActivateStudent: vi.fn(),
    smartReadProgramProgress: () => stored,
    smartWriteProgramProgress: vi.fn((_s, p) => { stored = p; }),
  };
  const intake = (result: unknown) => studentAccessIntake(result as never, { shell, account, hooks, now: () => NOW });
  return { shell, account, hooks, intake, progress: () => stored };
}

const profile = (extra: Record<string, unknown> = {}) => ({ id: 'stu_1', fullName: 'Ayşe Işık', gradeBand: '6-7', gradeLevel: 6, initialWpm: 140, targetWpm: 170, trainingWpmCap: null, ...extra });

function local(id: string, extra: Partial<StudentRecord> = {}): StudentRecord {
  return { ...buildEntryStudent(profile({ id }), null, null, NOW), ...extra };
}

describe('student record from the access result', () => {
  it.each([
    ['band 8 without initialWpm starts at the safe speed', { gradeBand: '8', gradeLevel: undefined, initialWpm: undefined, targetWpm: null }, { grade: '8', gradeLevel: 8, baselineWpm: 155, targetWpm: 190 }],
    ['initialWpm 25 starts at 40', { initialWpm: 25, targetWpm: null, gradeBand: '4-5', gradeLevel: 0 }, { grade: '4-5', gradeLevel: 4, baselineWpm: 40, targetWpm: 150 }],
    ['an unknown band gets 120 and 150', { gradeBand: '9', gradeLevel: 'x', initialWpm: 0, targetWpm: 150.5 }, { grade: '9', gradeLevel: 6, baselineWpm: 120, targetWpm: 150 }],
    ['a missing band is 6-7', { gradeBand: undefined, initialWpm: 200, targetWpm: null, trainingWpmCap: 210 }, { grade: '6-7', baselineWpm: 200, targetWpm: 200, trainingWpmCap: 210 }],
  ])('%s', (_n, over, expected) => {
    expect(buildEntryStudent(profile(over), null, null, NOW)).toMatchObject(expected);
  });

  it('takes the local target when the profile has none and joins worked titles without repeats', () => {
    const s = buildEntryStudent(profile({ targetWpm: null }), { workedTextTitles: ['B', 'C', 3] }, local('stu_1', { targetWpm: 185, workedTextTitles: ['A', 'B'] }), NOW);
    expect(s).toMatchObject({ targetWpm: 185, workedTextTitles: ['A', 'B', 'C'], teacherName: 'Okurova', teacherId: null, schemaVersion: 'lx_reading_center_v1', createdAt: '02.05.2026' });
  });
});

describe('access intake', () => {
  it('does nothing without an id or a name', () => {
    const r = rig();
    expect(r.intake({ student: { id: 'stu_1' } })).toBeNull();
    expect(r.intake({ student: { fullName: 'A B' } })).toBeNull();
    expect(r.shell.getState().screen).toBe('student_access');
  });

  it('marks the account\'s days 1 to 3 "cloud" unless completed here, ignoring 0, 61 and 2.5, then opens the student', () => {
    const r = rig({ version: 2, completed: { 2: '01.05.2026' } });
    r.intake({ student: profile(), cloudProgress: { completedMainDays: [1, 2, 3, 0, 61, 2.5], completedMaintenanceDays: 'x' } });
    expect(r.progress().completed).toEqual({ 1: 'cloud', 2: '01.05.2026', 3: 'cloud' });
    const st = r.shell.getState();
    expect(st).toMatchObject({ screen: 'student', moduleKey: 'home' });
    expect(st.currentStudent?.id).toBe('stu_1');
    expect(r.hooks.smartActivateStudent).toHaveBeenCalledTimes(1);
  });

  it('moves the old list to the new id under re-keying and leaves nothing under the old one', () => {
    const r = rig();
    const old = local('old-1', { targetWpm: 190 });
    r.shell.openStudent(old, { sessions: [{ module: 'Blok Dorad', wpm: 150 }], level: 'orta' });
    r.shell.openStudent(local('other'), { sessions: [], level: null });
    r.intake({ student: profile({ targetWpm: null }), cloudProgress: null, previousLocalStudentId: 'old-1' });
    const st = r.shell.getState();
    expect(r.account.migrateLocalStudentKeys).toHaveBeenCalledWith('old-1', 'stu_1');
    expect(Object.keys(st.allData).sort()).toEqual(['other', 'stu_1']);
    expect(st.allData.stu_1).toMatchObject({ level: 'orta', sessions: [{ module: 'Blok Dorad' }] });
    expect(st.roster.map((s) => s.id)).toEqual(['other', 'stu_1']);
    // The old record is not the same id, so it gives no local target to hand over.
    expect(r.account.rememberInitialTarget).not.toHaveBeenCalled();
  });

  it('hands the local target to the account when the profile has none', () => {
    const r = rig();
    r.shell.openStudent(local('stu_1', { targetWpm: 185 }), null);
    r.intake({ student: profile({ targetWpm: null }) });
    expect(r.account.rememberInitialTarget).toHaveBeenCalledWith('stu_1', 185);
    expect(r.shell.getState().currentStudent?.targetWpm).toBe(185);
  });
});

const CLOUD = {
  baselineMeasurement: { wpm: 131.6, comprehensionPercent: 0.8, completedAt: '2026-04-01T08:00:00.000Z', textTitle: null },
  readingMeasurements: [
    { id: 'm1', sessionKind: 'main_30', readingPulseWpm: 150, verifiedWpm: 140, comprehensionPercent: 80, programDay: 3, completedAt: 'not a time', textTitle: null },
    { id: 'm2', sessionKind: 'main_30', readingPulseWpm: null, verifiedWpm: 160, comprehensionPercent: 90, programDay: 2.5, completedAt: '2026-04-03T08:00:00.000Z', textTitle: null },
    { id: 'm3', sessionKind: 'free_activity', readingPulseWpm: 150, comprehensionPercent: 80, programDay: 1 },
    { id: 'm4', sessionKind: 'main_30', readingPulseWpm: 0, verifiedWpm: 170, comprehensionPercent: 80, programDay: 4 },
    { id: 'm5', sessionKind: 'main_30', readingPulseWpm: 155, comprehensionPercent: null, programDay: 5 },
  ],
  completedReadingActivities: [
    { id: 'a1', module: 'Blok Dorad', programDay: 3, title: 'Leylekler', wpm: 150.4, comprehensionPercent: 80, completedAt: '2026-04-02T08:00:00.000Z', dailyStepId: 'block' },
    { id: 'a2', module: 'Blok Dorad', programDay: 3, title: 'Ay', wpm: 150, comprehensionPercent: 60, completedAt: '2026-04-02T08:00:00.000Z' },
    { id: 'a3', module: 'Göz Egzersizi', programDay: 3, title: 'Göz', wpm: 150, comprehensionPercent: 90, completedAt: '2026-04-02T08:00:00.000Z' },
    { id: 'a4', module: 'Bant Dorad', programDay: 61, title: 'Su', wpm: 150, comprehensionPercent: 90, completedAt: '2026-04-02T08:00:00.000Z' },
    { id: 'a5', module: 'Bant Dorad', programDay: 4, title: 'Su', wpm: 150, comprehensionPercent: 90, completedAt: 'yesterday' },
  ],
};

describe('restoring earlier work from the account', () => {
  it('restores the baseline first, the usable measurements and the unlocking readings', () => {
    const out = restoreCloudSessions([{ module: 'Blok Dorad', wpm: 100 }], CLOUD, 'stu_1', '6-7', NOW);
    expect(out.map((s) => s.id)).toEqual(['cloud-baseline-stu_1', undefined, 'cloud-reading-m1', 'cloud-reading-m2', 'cloud-activity-a1']);
    expect(out[0]).toMatchObject({ wpm: 132, comp: 80, comprehension: 80, module: 'Manuel Ölçüm', title: 'İlk manuel ölçüm', manual: true, cloudRestored: true, accepted: true, color: '#38bdf8', savedAtIso: '2026-04-01T08:00:00.000Z', date: '01.04.2026' });
    expect(out[2]).toMatchObject({ wpm: 150, assessmentRole: 'pulse', dailyDay: 3, title: '3. gün ölçümü', savedAtIso: new Date(NOW).toISOString(), sessionKind: 'assessment', module: 'Bulut Gün Ölçümü' });
    expect(out[3]).toMatchObject({ wpm: 160, assessmentRole: 'validation', dailyDay: null, title: 'Önceki okuma ölçümü' });
    expect(out[4]).toMatchObject({ wpm: 150, comp: 80, dailyDay: 3, dailyStepId: 'block', activityOrigin: 'program', manual: false, cloudActivityId: 'a1' });
  });

  it('adds nothing twice on a second sign-in, and no baseline over a validated reading', () => {
    const once = restoreCloudSessions([], CLOUD, 'stu_1', '6-7', NOW);
    expect(restoreCloudSessions(once, CLOUD, 'stu_1', '6-7', NOW)).toEqual(once);
    const measured: SessionRecord[] = [{ module: 'Seviye Testi', wpm: 140, comp: 80, activityOrigin: 'program', dailyDay: 1 }];
    expect(restoreCloudSessions(measured, { baselineMeasurement: CLOUD.baselineMeasurement }, 'stu_1', '6-7', NOW)).toHaveLength(1);
    // A local assessment of the same day at the same speed already is that measurement.
    const sameDay: SessionRecord[] = [{ module: 'Serbest Test', wpm: 150, comp: 80, dailyDay: 3, sessionKind: 'assessment' }];
    expect(restoreCloudSessions(sameDay, { readingMeasurements: [CLOUD.readingMeasurements[0]] }, 'stu_1', '6-7', NOW)).toHaveLength(1);
  });
});

describe('account-state merge', () => {
  it.each([
    ['takes cap, name and a positive integer target', { trainingWpmCap: 200, fullName: 'Ayşe Yıldız', targetWpm: 190 }, { trainingWpmCap: 200, name: 'Ayşe Yıldız', targetWpm: 190 }],
    ['keeps the name when empty and the target when not a positive integer; no cap is null', { fullName: '', targetWpm: 0 }, { trainingWpmCap: null, name: 'Eski Ad', targetWpm: 175 }],
  ])('%s', (_n, p, expected) => {
    expect(mergeProfile(local('stu_1', { name: 'Eski Ad', targetWpm: 175, trainingWpmCap: 180 }), p)).toMatchObject(expected);
  });

  it('answers null when nothing changes', () => {
    expect(mergeProfile(local('stu_1', { name: 'A', targetWpm: 175 }), { fullName: 'A', targetWpm: 175, trainingWpmCap: null })).toBeNull();
  });
});

describe('entry wiring', () => {
  let wiring: EntryWiring | null = null;
  afterEach(() => { wiring?.stop(); wiring = null; shellSlots.StudentEntry = null; shellSlots.requestLogout = null; });

  function wired(answer: boolean) {
    const shell: ShellController = createShell({ store: createRecordStore(memoryStore()), peers: { measurement: () => null, homework: () => null } });
    let profileState: Record<string, unknown> = { version: 1, student: { id: 'stu_1', fullName: 'Ayşe Işık', targetWpm: null, trainingWpmCap: 210 }, offlineGrant: 't' };
    const listeners: Array<() => void> = [];
    const account = {
      getState: () => profileState,
      subscribe: (fn: () => void) => { listeners.push(fn); return () => {}; },
      signOutStudent: vi.fn(() => { profileState = { version: 1 }; }),
      rememberInitialTarget: vi.fn(),
      migrateLocalStudentKeys: vi.fn(),
    };
    const sync = { captureHistory: vi.fn() };
    const parts = { account, sync, confirm: { ask: vi.fn(async () => answer) }, ui: { AccessScreen: () => null } } as unknown as SyncParts;
    const hooks: EntryHooks = {
      smartActivateStudent: () => {},
      smartReadProgramProgress: () => ({ version: 2, completed: { 1: '01.05.2026', 2: 'cloud', 3: '02.05.2026' } }),
      smartWriteProgramProgress: () => {},
    };
    wiring = wireStudentEntry(window, shell, parts, hooks);
    return { shell, account, sync, parts, fire: () => listeners.forEach((f) => f()), setProfile: (p: Record<string, unknown>) => { profileState = p; } };
  }

  it('hands over local completed days on its triggers, only for the current student', async () => {
    const w = wired(true);
    await w.shell.start();
    w.shell.openStudent(local('stu_1'), { sessions: [{ module: 'X' }], level: null });
    expect(w.sync.captureHistory).toHaveBeenCalledTimes(1);
    expect(w.sync.captureHistory.mock.calls[0][0]).toMatchObject({ completedDays: [1, 3], sessions: [{ module: 'X' }] });
    window.dispatchEvent(new CustomEvent('lx-program-day-completed', { detail: { studentId: 'someone', day: 4 } }));
    window.dispatchEvent(new CustomEvent('lx-program-day-completed', { detail: { studentId: 'stu_1', day: 4 } }));
    window.dispatchEvent(new Event('online'));
    window.dispatchEvent(new Event('focus'));
    expect(w.sync.captureHistory).toHaveBeenCalledTimes(4);
  });

  it('merges the account profile into the roster and the current student without handing the target back', async () => {
    const w = wired(true);
    await w.shell.start();
    w.shell.openStudent(local('stu_1', { targetWpm: 175 }), null);
    w.setProfile({ version: 1, student: { id: 'stu_1', fullName: 'Ayşe Yıldız', targetWpm: 200, trainingWpmCap: 210 }, offlineGrant: 't' });
    w.fire();
    expect(w.shell.getState().currentStudent).toMatchObject({ name: 'Ayşe Yıldız', targetWpm: 200, trainingWpmCap: 210 });
    expect(w.shell.getState().roster[0]).toMatchObject({ name: 'Ayşe Yıldız', targetWpm: 200 });
    expect(w.account.rememberInitialTarget).not.toHaveBeenCalled();
    w.shell.onUpdateStudent({ ...w.shell.getState().currentStudent!, targetWpm: 180 });
    expect(w.account.rememberInitialTarget).toHaveBeenCalledWith('stu_1', 180);
  });

  it.each([[true, 'student_access'], [false, 'student']])('logout confirmed %s ends on %s; the records stay', async (answer, screen) => {
    const w = wired(answer);
    await w.shell.start();
    w.shell.openStudent(local('stu_1'), { sessions: [{ module: 'X' }], level: null });
    shellSlots.requestLogout!(() => w.shell.logout());
    await vi.waitFor(() => expect(w.parts.confirm.ask).toHaveBeenCalled());
    await Promise.resolve();
    expect(w.shell.getState().screen).toBe(screen);
    expect(w.account.signOutStudent).toHaveBeenCalledTimes(answer ? 1 : 0);
    expect(w.shell.getState().allData.stu_1.sessions).toHaveLength(1);
  });
});
