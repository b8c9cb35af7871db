import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createShell, type ShellController } from './shellState';
import { createSessionIntake, OWNER_CHANGED_ALERT, SHORT_READING_ALERT } from './intake';
import type { ModuleSession, RecordStore, SessionRecord, StudentRecord } from '../store';
import { linkProgramCore, programCore } from '../program/dailyCore';
import { setDailyEnv, smartActivateStudent } from '../program/dailyProgress';
import { smartOpenDailyStep, STEP_DONE_KEY } from '../program/dailyRoute';
import { smartInterpretReadingPerformance } from '../program/decision';
import type { DailyPlan, DailyStep } from '../program/dailyTypes';

const memory: RecordStore = { get: async () => undefined, set: async () => {}, del: async () => {} };
const student: StudentRecord = {
  id: 'ogr-1', teacherId: null, teacherName: 'Okurova', name: 'Deniz', trainingWpmCap: null, workedTextTitles: [],
  grade: '6-7', gradeLevel: 6, baselineWpm: 140, targetWpm: 180, assignedModules: [],
  schemaVersion: 'lx_reading_center_v1', createdAt: '05.11.2026', createdAtIso: '2026-11-05T08:00:00.000Z',
};

const STEPS: DailyStep[] = [
  { id: 'eye_count_v3_yatay', name: 'Göz Hazırlığı · Hedefi say', mod: 'eye', group: 'eye', eyeTaskMode: 'count', eyeExId: 'yatay', duration: 120, bpm: 90 },
  { id: 'block_speed_core', name: 'Blok Dorad', mod: 'fixation', group: 'reading', textIndex: 3, textWpm: 150, visualGroupSize: 2 },
  { id: 'daily_reading_pulse', name: 'Okuma Nabzı', mod: 'free', group: 'test', textIndex: 5, assessmentRole: 'pulse' },
];
/** A plan whose speeds grow with the number of stored sessions, so a replan is visible. */
const fakePlan = (_s: StudentRecord, sd: { sessions: SessionRecord[] }): DailyPlan => ({
  steps: STEPS, verifiedReadingWpm: 140, trainingReadingWpm: 150, eyeTrainingBpm: 90, eyeWpm: 90, eyeEquivalentWpm: 180, textStudentId: 'ogr-1',
  speedProfile: { verifiedReadingWpm: 140, trainingReadingWpm: 150 + sd.sessions.length, eyeTrainingBpm: 90, eyeEquivalentWpm: 180, comprehension: 75, updatedAt: 'x' },
});

let now = new Date(2026, 10, 5, 10, 0, 0);
let shell: ShellController;
let alerts: string[];
let captured: unknown[];
const saved = () => shell.getState().allData['ogr-1']?.sessions ?? [];
const flag = () => sessionStorage.getItem(STEP_DONE_KEY);
const add = (r: Partial<ModuleSession>) => shell.addSession({ date: '05.11.2026', grade: '6-7', color: '#000', seconds: 60, wordCount: 300, comp: null, title: 'Deneme metni', wpm: 0, module: 'x', ...r } as ModuleSession);
const openStep = (i: number) => smartOpenDailyStep(STEPS[i], fakePlan(student, { sessions: [] }), i);

const saveCore = { ...programCore };
beforeEach(() => {
  now = new Date(2026, 10, 5, 10, 0, 0);
  setDailyEnv({ now: () => now });
  linkProgramCore({ buildSmartReadingPlan: fakePlan as never, smartInterpretReadingPerformance, lxMainProgramSessions: null });
  alerts = [];
  captured = [];
  (globalThis as Record<string, unknown>).LXProgressSync = { captureFreeActivity: (_s: unknown, r: SessionRecord, key: string) => captured.push([r.module, key]) };
  shell = createShell({ store: memory, peers: { measurement: () => null, homework: () => null } });
  shell.setIntake(createSessionIntake({ alert: (m) => alerts.push(m), uuid: () => 'uuid-1' }));
  shell.openStudent(student, { sessions: [], level: null });
  smartActivateStudent(student);
});
afterEach(() => {
  setDailyEnv(null);
  linkProgramCore(saveCore);
  delete (globalThis as Record<string, unknown>).LXProgressSync;
  delete (globalThis as Record<string, unknown>).LXHomework;
  localStorage.clear();
  sessionStorage.clear();
});

describe('records saved outside the programme', () => {
  it('stores a free reading from home as manual, without speed or day fields', () => {
    add({ module: 'Blok Dorad', wpm: 220, comp: 80, dailyDay: 4, dailyStepId: 'block_speed_core' });
    const [s] = saved();
    expect(s).toMatchObject({
      wpm: 0, manual: true, manualOnly: true, activityOrigin: 'manual', assessmentRole: null,
      dailyDay: null, dailyStepId: null, dailyStepName: null, dailyStepGroup: null, speedProfile: null,
      studentId: 'ogr-1', studentName: 'Deniz', studentGrade: '6-7', readingEfficiency: null, syncEventId: 'uuid-1',
    });
    expect(flag()).toBeNull();
    expect(captured).toEqual([]);
  });

  it('keeps a typed-in baseline\'s speed, gives it the speeds in force and queues it as free activity', () => {
    add({ module: 'Manuel Ölçüm', wpm: 130, comp: 70, syncEventId: 'own-id' });
    const [s] = saved();
    expect(s).toMatchObject({ wpm: 130, manual: true, manualOnly: false, activityOrigin: 'baseline', readingEfficiency: 91 });
    expect(s.speedProfile).toMatchObject({ verifiedReadingWpm: 140, trainingReadingWpm: 150, eyeTrainingBpm: 90, eyeEquivalentWpm: 180 });
    expect(captured).toEqual([['Manuel Ölçüm', 'own-id']]);
    // The student data takes the speed profile of the plan recomputed with the new list.
    expect(shell.getState().allData['ogr-1'].speedProfile?.trainingReadingWpm).toBe(151);
  });
});

describe('records of a programme step', () => {
  it('stores an 18-second pulse as invalid with the alert, and still completes the step', () => {
    openStep(2);
    add({ module: 'Serbest Test', wpm: 300, comp: 80, seconds: 18 });
    const [s] = saved();
    expect(s).toMatchObject({
      wpm: 0, originalWpm: 300, seconds: 18, invalidReading: true, invalidReason: '20 saniyeden kısa okuma',
      sessionKind: 'invalid', accepted: false, activityOrigin: 'program', assessmentRole: 'pulse',
      dailyDay: 1, dailyStepId: 'daily_reading_pulse', dailyStepName: 'Okuma Nabzı', dailyStepGroup: 'test',
    });
    expect(s.learningDecision).toMatchObject({ accepted: false });
    expect(alerts).toEqual([SHORT_READING_ALERT]);
    expect(flag()).toBe('1');
  });

  it('computes the reading time from words and speed when the module gave none', () => {
    openStep(2);
    add({ module: 'Serbest Test', wpm: 600, comp: 80, seconds: 0, wordCount: 150 });
    expect(saved()[0]).toMatchObject({ invalidReading: true, seconds: 15, originalWpm: 600 });
  });

  it('takes readingSeconds as the reading time when seconds is 0', () => {
    openStep(2);
    add({ module: 'Serbest Test', wpm: 150, comp: 80, seconds: 0, readingSeconds: 15, wordCount: 300 });
    expect(saved()[0]).toMatchObject({ invalidReading: true, seconds: 15, originalWpm: 150 });
  });

  it('keeps a programme reading back until its quiz is answered', () => {
    openStep(1);
    add({ module: 'Blok Dorad', wpm: 150, comp: null });
    expect(saved()).toEqual([]);
    expect(flag()).toBeNull();
    sessionStorage.setItem('smart_last_question_skill_stats', JSON.stringify({ ana_dusunce: { correct: 2, total: 3 } }));
    add({ module: 'Blok Dorad', wpm: 150, comp: 60 });
    const [s] = saved();
    expect(s).toMatchObject({
      wpm: 150, accepted: false, retryRequired: false, comprehensionSupportNeeded: true, followUpPriority: 'comprehension',
      questionSkillStats: { ana_dusunce: { correct: 2, total: 3 } }, readingEfficiency: 90, dailyStepId: 'block_speed_core',
    });
    expect(s.learningDecision).toEqual({ accepted: false, retry: false, nextWpm: 140, label: 'Anlama desteği', message: 'Sonucun kaydedildi. Sıradaki çalışmaya geçebilirsin.' });
    expect(sessionStorage.getItem('smart_last_question_skill_stats')).toBeNull();
    expect(flag()).toBe('1');
  });

  it('stores the same eye result handed over twice within 15 s once', () => {
    openStep(0);
    const eye = { module: 'Göz Egzersizi', wpm: 0, eyeAccuracy: 90, durationCompleted: true };
    add(eye);
    now = new Date(now.getTime() + 14000);
    add(eye);
    expect(saved()).toHaveLength(1);
    expect(flag()).toBe('1');
    now = new Date(now.getTime() + 16000);
    add(eye);
    expect(saved()).toHaveLength(2);
  });

  it('refuses a record for another student than the route\'s owner', () => {
    openStep(0);
    sessionStorage.setItem('smart_active_student_key', 'baska_ogrenci');
    add({ module: 'Göz Egzersizi', eyeAccuracy: 90 });
    expect(saved()).toEqual([]);
    expect(alerts).toEqual([OWNER_CHANGED_ALERT]);
    expect(flag()).toBeNull();
  });

  it('hands the record to active homework of this student instead of storing it', () => {
    const complete = vi.fn(() => true);
    (globalThis as Record<string, unknown>).LXHomework = { getActive: () => ({ studentId: 'ogr-1' }), complete };
    add({ module: 'Schulte Tablosu', score: 40 });
    expect(complete).toHaveBeenCalledWith('ogr-1', expect.objectContaining({ module: 'Schulte Tablosu' }));
    expect(saved()).toEqual([]);
  });

  it('stores a result as ordinary work when the active homework does not claim it', () => {
    (globalThis as Record<string, unknown>).LXHomework = { getActive: () => ({ studentId: 'ogr-1' }), complete: () => false };
    add({ module: 'Schulte Tablosu', score: 40 });
    expect(saved()).toHaveLength(1);
    (globalThis as Record<string, unknown>).LXHomework = { getActive: () => ({ studentId: 'someone-else' }), complete: vi.fn(() => true) };
    add({ module: 'Schulte Tablosu', score: 41 });
    expect(saved()).toHaveLength(2);
  });

  it('completes a step only with a result that proves it', () => {
    openStep(1);
    add({ module: 'Kelime Avcısı', completed: false, wpm: 0 });
    expect(flag()).toBeNull();
    now = new Date(now.getTime() + 16000);
    add({ module: 'Kelime Avcısı', completed: true, wpm: 0 });
    expect(flag()).toBe('1');
    expect(saved()).toHaveLength(2);
  });
});

describe('what the save operation answers', () => {
  it('reports true only for a record it stored or homework took', () => {
    const stored = add({ module: 'Blok Dorad', wpm: 220, comp: 80 });
    expect(stored).toBe(true);
    // The same record again within 15 s is not stored a second time.
    expect(add({ module: 'Blok Dorad', wpm: 220, comp: 80 })).toBe(false);
    openStep(1);
    expect(add({ module: 'Blok Dorad', wpm: 150, comp: null })).toBe(false);
    sessionStorage.setItem('smart_active_student_key', 'baska_ogrenci');
    expect(add({ module: 'Göz Egzersizi', eyeAccuracy: 90 })).toBe(false);
    sessionStorage.removeItem('smart_active_student_key');
    (globalThis as Record<string, unknown>).LXHomework = { getActive: () => ({ studentId: 'ogr-1' }), complete: () => true };
    expect(add({ module: 'Schulte Tablosu', score: 40 })).toBe(true);
    expect(saved()).toHaveLength(1);
    shell.logout();
    expect(add({ module: 'Schulte Tablosu', score: 41 })).toBe(false);
  });
});
