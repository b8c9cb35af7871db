import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  setDailyEnv, smartActivateStudent, smartGetDone, smartGetSelectedDay, smartMarkProgramDayComplete, smartProgramAccess,
  smartReadProgramProgress, smartRestoreSavedReadingSteps, smartSetSelectedDay, PROGRAM_DAY_COMPLETED_EVENT,
} from './dailyProgress';
import { dayState } from './DailyScreen';
import type { SessionRecord } from '../store';
import { linkProgramCore } from './dailyCore';
import { lxMainProgramSessions } from './levels';

linkProgramCore({ lxMainProgramSessions });

const student = { id: 'ogr 1', name: 'Ada' };
const SK = 'ogr_1';
let clock = new Date(2026, 10, 5, 10, 0);
const at = (y: number, m: number, d: number, h = 10) => { clock = new Date(y, m - 1, d, h, 0); };

beforeEach(() => {
  at(2026, 11, 5);
  setDailyEnv({ now: () => clock });
});
afterEach(() => {
  setDailyEnv(null);
  localStorage.clear();
  sessionStorage.clear();
});

const progress = (completed: Record<string, string>) =>
  localStorage.setItem(`smart_daily_program_progress_v2_${SK}`, JSON.stringify({ version: 2, completed }));
const storedCompleted = () => JSON.parse(localStorage.getItem(`smart_daily_program_progress_v2_${SK}`)!).completed;
const sessionsOf = (sessions: SessionRecord[]) =>
  localStorage.setItem('hr_alldata', JSON.stringify({ [student.id]: { sessions, level: null } }));
const step = (day: number, id: string, date: string, extra: SessionRecord = {}): SessionRecord => ({ dailyDay: day, dailyStepId: id, date, ...extra });

describe('open days', () => {
  it('locks day 3 after two days completed on one calendar day, until the date changes', () => {
    expect(smartMarkProgramDayComplete(student, 1)).toBe(true);
    expect(smartMarkProgramDayComplete(student, 2)).toBe(true);
    let access = smartProgramAccess(student);
    expect(access).toMatchObject({ highestCompleted: 2, completedToday: 2, nextDay: 3 });
    expect([1, 2, 3].map((d) => access.canOpen(d))).toEqual([true, true, false]);
    expect(dayState(access, 3)).toBe('Yarın açılır');
    expect(smartMarkProgramDayComplete(student, 3)).toBe(false);

    at(2026, 11, 6);
    access = smartProgramAccess(student);
    expect(access.canOpen(3)).toBe(true);
    expect(dayState(access, 3)).toBe('Hazır');
  });

  it('counts consecutive days only: "cloud" days 1, 2 and 4 leave day 4 shut until day 3 is done', () => {
    progress({ 1: 'cloud', 2: 'cloud', 4: 'cloud' });
    const access = smartProgramAccess(student);
    expect(access).toMatchObject({ highestCompleted: 2, completedToday: 0, nextDay: 3 });
    expect(access.canOpen(3)).toBe(true);
    expect(access.canOpen(4)).toBe(false);
    expect(dayState(access, 4)).toBe('Tamamlandı');
    // Only the next day can be completed, and only once.
    expect(smartMarkProgramDayComplete(student, 5)).toBe(false);
    expect(smartMarkProgramDayComplete(student, 3)).toBe(true);
    expect(smartMarkProgramDayComplete(student, 3)).toBe(false);
    expect(smartProgramAccess(student).highestCompleted).toBe(4);
  });

  it('sends the completed-day event once with the student id and day', () => {
    const seen: unknown[] = [];
    const on = (e: Event) => seen.push((e as CustomEvent).detail);
    window.addEventListener(PROGRAM_DAY_COMPLETED_EVENT, on);
    smartMarkProgramDayComplete(student, 1);
    smartMarkProgramDayComplete(student, 1);
    window.removeEventListener(PROGRAM_DAY_COMPLETED_EVENT, on);
    expect(seen).toEqual([{ studentId: 'ogr 1', day: 1 }]);
  });

  it.each([
    ['day 0', 0, false], ['day 61', 61, false], ['a fraction', 1.5, false], ['text', '1', false], ['day 1', 1, true],
  ])('opens %s: %s', (_n, day, ok) => {
    expect(smartProgramAccess(student).canOpen(day)).toBe(ok);
  });
});

describe('merging older completion evidence', () => {
  const five = ['eye_count_v3_yatay', 'automatic_word_recognition', 'block_speed_core', 'column_speed_core', 'daily_reading_pulse'];

  it('marks day 5 completed with the date of its dated older key', () => {
    localStorage.setItem(`smart_daily_done_${SK}_date_3.11.2026_day_5`, JSON.stringify(five));
    expect(smartReadProgramProgress(student).completed).toEqual({ 5: '03.11.2026' });
    expect(storedCompleted()).toEqual({ 5: '03.11.2026' });
  });

  it.each([
    ['a dated key of today', `smart_daily_done_${SK}_date_05.11.2026_day_5`, five, [], {}],
    ['an older key without an ending step', `smart_daily_done_${SK}_day_5`, five.slice(0, 4), [], {}],
    ['a plain older key: its date comes from the sessions', `smart_daily_done_${SK}_day_5`, five.slice(0, 2),
      [step(5, 'block_speed_core', '2.11.2026'), step(5, 'daily_reading_pulse', '02.11.2026')], { 5: '02.11.2026' }],
    ['a new-form key needs the sessions alone to prove the day', `smart_daily_done_v2_${SK}_day_5`, five,
      [step(5, 'daily_reading_pulse', '02.11.2026')], {}],
    ['an invalid reading proves nothing', `smart_daily_done_${SK}_day_5`, five.slice(0, 3),
      [step(5, 'daily_reading_pulse', '02.11.2026', { invalidReading: true })], {}],
  ])('%s', (_n, key, ids, sessions, expected) => {
    localStorage.setItem(key, JSON.stringify(ids));
    sessionsOf(sessions as SessionRecord[]);
    expect(smartReadProgramProgress(student).completed).toEqual(expected);
  });

  it('fills in a past day its sessions prove, without a key and without overwriting a mark', () => {
    progress({ 2: 'cloud' });
    sessionsOf([
      ...five.map((id) => step(1, id, '01.11.2026')),
      ...five.map((id) => step(2, id, '01.11.2026')),
      ...five.map((id) => step(3, id, '05.11.2026')),
    ]);
    // Day 3's sessions are from today: only the explicit completion records today.
    expect(smartReadProgramProgress(student).completed).toEqual({ 1: '01.11.2026', 2: 'cloud' });
  });

  it('reads a damaged record as empty and keeps other students\' keys out', () => {
    localStorage.setItem(`smart_daily_program_progress_v2_${SK}`, '{"version":2,"completed":[1,2]}');
    localStorage.setItem('smart_daily_done_ogr_10_date_3.11.2026_day_5', JSON.stringify(five));
    expect(smartReadProgramProgress(student).completed).toEqual({});
  });
});

describe('selected day and activation', () => {
  it('drops a selection stored yesterday at the first access today and lands on the next day', () => {
    progress({ 1: '04.11.2026', 2: '04.11.2026' });
    localStorage.setItem(`smart_daily_active_date_${SK}`, '04.11.2026');
    localStorage.setItem(`smart_daily_selected_day_${SK}`, '1');
    sessionStorage.setItem('smart_daily_locked', '1');
    sessionStorage.setItem('smart_active_student_key', SK);
    expect(smartGetSelectedDay(student)).toBe(3);
    expect(localStorage.getItem(`smart_daily_selected_day_${SK}`)).toBeNull();
    expect(sessionStorage.getItem('smart_daily_locked')).toBeNull();
    expect(sessionStorage.getItem('smart_active_student_key')).toBe(SK);
  });

  it('keeps a stored selection only while it can be opened; clamps what it is given', () => {
    progress({ 1: 'legacy' });
    expect(smartSetSelectedDay(student, 1)).toBe(1);
    expect(smartGetSelectedDay(student)).toBe(1);
    expect(smartSetSelectedDay(student, 5)).toBe(5);
    expect(smartGetSelectedDay(student)).toBe(1);
    expect(smartSetSelectedDay(student, 'x')).toBe(1);
    expect(smartSetSelectedDay(student, 99)).toBe(60);
  });

  it('closes another student\'s route on activation and drops a finished selection', () => {
    progress({ 1: 'legacy' });
    localStorage.setItem(`smart_daily_selected_day_${SK}`, '1');
    sessionStorage.setItem('smart_active_student_key', 'someone_else');
    sessionStorage.setItem('smart_daily_locked', '1');
    sessionStorage.setItem('smart_text_index', '4');
    smartActivateStudent(student);
    expect(sessionStorage.getItem('smart_daily_locked')).toBeNull();
    expect(sessionStorage.getItem('smart_text_index')).toBeNull();
    expect(sessionStorage.getItem('smart_active_student_key')).toBe(SK);
    expect(smartGetSelectedDay(student)).toBe(2);
  });
});

describe('completed steps', () => {
  it('falls back to the newest dated older key and copies it into the new key', () => {
    localStorage.setItem(`smart_daily_done_${SK}_date_9.10.2026_day_1`, JSON.stringify(['a']));
    localStorage.setItem(`smart_daily_done_${SK}_date_1.11.2026_day_1`, JSON.stringify(['a', 'b']));
    localStorage.setItem(`smart_daily_done_${SK}_date_30.10.2026_day_1`, JSON.stringify(['c']));
    expect([...smartGetDone(student)]).toEqual(['a', 'b']);
    expect(JSON.parse(localStorage.getItem(`smart_daily_done_v2_${SK}_day_1`)!)).toEqual(['a', 'b']);
  });

  it('restores the steps that stored programme sessions prove', () => {
    const sessions: SessionRecord[] = [
      { module: 'Blok Dorad', wpm: 150, comp: 80, dailyDay: 1, dailyStepId: 'block_speed_core', activityOrigin: 'program' },
      { module: 'Serbest Test', wpm: 0, comp: 80, invalidReading: true, dailyDay: 1, dailyStepId: 'daily_reading_pulse', activityOrigin: 'program' },
      { module: 'Sütun Dorad', wpm: 150, comp: null, dailyDay: 1, dailyStepId: 'column_speed_core', activityOrigin: 'program' },
      { module: 'Göz Egzersizi', durationCompleted: true, dailyDay: 1, dailyStepId: 'eye_count_v3_yatay', activityOrigin: 'program' },
      { module: 'Göz Egzersizi', durationCompleted: false, dailyDay: 1, dailyStepId: 'eye_press_v3_dikey', activityOrigin: 'program' },
      { module: 'Büyüteç', trainingOnly: true, trialCount: 24, attentionScore: 80, dailyDay: 1, dailyStepId: 'reading_magnifier', activityOrigin: 'program' },
      { module: 'Kelime Avcısı', completed: true, dailyDay: 2, dailyStepId: 'prev_day_wordhunt', activityOrigin: 'program' },
      { module: 'Hız Merdiveni', trainingOnly: true, completionOnly: true, completed: true, lapsCompleted: 2, completedReadingWords: 300, wpm: 0, dailyDay: 1, dailyStepId: 'speed_ladder_week3', activityOrigin: 'program' },
      { module: 'Blok Dorad', wpm: 150, comp: 90, dailyDay: 1, dailyStepId: 'manual_one', manual: true, activityOrigin: 'manual' },
    ];
    const done = smartRestoreSavedReadingSteps(student, 1, sessions);
    expect([...done].sort()).toEqual(['block_speed_core', 'daily_reading_pulse', 'eye_count_v3_yatay', 'reading_magnifier', 'speed_ladder_week3']);
    expect(JSON.parse(localStorage.getItem(`smart_daily_done_v2_${SK}_day_1`)!).length).toBe(5);
  });
});
