import { act } from 'react';
import type { Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { linkProgramCore, programCore } from './dailyCore';
import { setDailyEnv, smartActivateStudent, smartProgramAccess, isDayCompleted, saveDoneOfDay } from './dailyProgress';
import { LOCKED_KEY, lxMainProgramRouteActive, smartCompleteAndFindNext, smartOpenDailyStep, smartSetStepDoneFlag, smartStepInstruction } from './dailyRoute';
import { DailyContinue, continueSource, holdMsFor } from './DailyContinue';
import type { DailyPlan, DailyStep } from './dailyTypes';
import type { SessionRecord, StudentData, StudentRecord } from '../store';
import { mountRoot, unmountRoot } from '../test/render';

const student = { id: 'ogr-1', name: 'Deniz', grade: '6-7' } as unknown as StudentRecord;
const S = (id: string, mod: string, group: string, extra: Partial<DailyStep> = {}): DailyStep => ({ id, name: id, mod, group, ...extra });
const plan = (steps: DailyStep[], extra: Partial<DailyPlan> = {}): DailyPlan => ({
  steps, verifiedReadingWpm: 160, trainingReadingWpm: 175, textWpm: 175, eyeTrainingBpm: 110, eyeWpm: 110, eyeEquivalentWpm: 220,
  trainingCap: null, textStudentId: 'ogr-1', ...extra,
});
const route = () => Object.fromEntries(Array.from({ length: sessionStorage.length }, (_, i) => sessionStorage.key(i)!).filter((k) => k.startsWith('smart_')).map((k) => [k, sessionStorage.getItem(k)]));

afterEach(() => {
  setDailyEnv(null);
  localStorage.clear();
  sessionStorage.clear();
});

describe('opening a step', () => {
  beforeEach(() => setDailyEnv({ now: () => new Date(2026, 10, 5, 10) }));

  it('writes the route values of a text step and removes settings it does not have', () => {
    sessionStorage.setItem('smart_column_words', '4');
    const block = S('block_speed_core', 'fixation', 'reading', { textIndex: 7, textFamily: 'fam-7', textWpm: 185, visualGroupSize: 3, icon: '⚡' });
    expect(smartOpenDailyStep(block, plan([block]), 0)).toBe(true);
    expect(route()).toEqual({
      smart_daily_locked: '1', smart_daily_current_step_id: 'block_speed_core', smart_daily_current_name: 'block_speed_core',
      smart_daily_current_group: 'reading', smart_daily_step_name: 'Standart Blok Okuma',
      smart_daily_instruction: 'Ekrandaki kelimeleri 3 kelimelik bölünmeyen bloklar hâlinde, tek tek seslendirmeden oku.',
      smart_verified_reading_wpm: '160', smart_training_reading_wpm: '175', smart_eye_training_bpm: '110', smart_eye_equivalent_wpm: '220',
      smart_eye_wpm: '110', smart_text_wpm: '185', smart_lock_text: '1', smart_text_index: '7',
      smart_daily_text_student_id: 'ogr-1', smart_daily_text_family: 'fam-7', smart_visual_group_size: '3',
    });
  });

  it('keeps the eye settings of an earlier eye step for the next steps, and fills eye defaults', () => {
    const eye = S('eye_count_v3_yatay', 'eye', 'eye', { eyeTaskMode: 'count', eyeExId: 'yatay', eyeName: 'Yatay Sakkad' });
    smartOpenDailyStep(eye, plan([eye], { eyeTrainingBpm: undefined, eyeWpm: undefined, eyeEquivalentWpm: undefined }), 0);
    expect(route()).toMatchObject({ smart_eye_ex: 'yatay', smart_eye_duration: '60', smart_eye_bpm: '60', smart_eye_label: 'Yatay Sakkad', smart_eye_task_mode: 'count', smart_eye_equivalent_wpm: '0' });
    const scan = S('line_scan_core', 'linescan', 'reading', { textIndex: 2 });
    smartOpenDailyStep(scan, plan([eye, scan], { trainingReadingWpm: undefined, textWpm: undefined }), 1);
    const r = route();
    expect(r).toMatchObject({ smart_eye_ex: 'yatay', smart_eye_duration: '60', smart_eye_label: 'Yatay Sakkad', smart_line_scan_bpm: '20', smart_line_scan_target_wpm: '120', smart_text_wpm: '150' });
    expect(r.smart_eye_task_mode).toBeUndefined();
    expect(r.smart_daily_step_name).toBe('line_scan_core');
  });

  it('is on the programme route only with a step open and no homework running', () => {
    expect(lxMainProgramRouteActive()).toBe(false);
    smartOpenDailyStep(S('x', 'schulte', 'eye'), plan([]), 0);
    expect(lxMainProgramRouteActive()).toBe(true);
    (globalThis as Record<string, unknown>).LXHomework = { getActive: () => ({ studentId: 'ogr-1' }) };
    expect(lxMainProgramRouteActive()).toBe(false);
    delete (globalThis as Record<string, unknown>).LXHomework;
  });

  it('refuses a step without module or without a text', () => {
    expect(smartOpenDailyStep(S('x', '', 'reading'), plan([]), 0)).toBe(false);
    expect(smartOpenDailyStep(S('x', 'fixation', 'reading', { textUnavailable: true }), plan([]), 0)).toBe(false);
    expect(route()).toEqual({});
  });

  const window_ = S('guided_pointer_reading', 'pointer', 'reading', { textIndex: 4 });
  const block = S('block_speed_core', 'fixation', 'reading', { textIndex: 1 });
  const column = S('column_speed_core', 'column', 'reading', { textIndex: 2 });
  const transfer = S('natural_text_transfer', 'transfer', 'reading', { textIndex: 6 });
  const eyeDual = S('eye_dual_v3_sekiz', 'eye', 'eye', { eyeTaskMode: 'dual' });
  it.each([
    ['a maintenance practice first', [S('daily_reading_pulse', 'transfer', 'reading', { maintenancePractice: true })], 0, 'Metni doğal hızında oku, ardından anlama sorularını yanıtla.'],
    ['the rhythm step after the window on the same text', [window_, eyeDual, S('rhythm_reading_core', 'rhythm', 'reading', { textIndex: 4 })], 2, 'Aynı metni şimdi ikinci kez, metronom ritmini izleyerek ve daha akıcı biçimde oku.'],
    ['the rhythm step on another text', [window_, S('rhythm_reading_core', 'rhythm', 'reading', { textIndex: 5 })], 1, 'Metronomun ritmini izleyerek kelime gruplarını akıcı biçimde oku.'],
    ['transfer after a block step (default group of 2)', [block, eyeDual, transfer], 2, 'Son çalıştığın tekniği kullan: metni 2 kelimelik bloklar hâlinde görerek oku.'],
    ['transfer after column reading', [block, column, transfer], 2, 'Sütunda kurduğun dikey göz akışını şimdi doğal metne aktar.'],
    ['transfer with no reading before it', [eyeDual, transfer], 1, 'Son çalıştığın okuma tekniğini şimdi yardım olmadan doğal metne aktar.'],
    ['an eye step by its task', [eyeDual], 0, 'Başını hiç oynatmadan sayma hedefini gözlerinle say; diğer hedefte boşluk tuşuna bas.'],
    ['the validation step by its id', [S('validated_weekly_measurement', 'free', 'test')], 0, 'Metni yardım almadan ve doğal hızında oku; ardından soruları yalnız metne göre yanıtla.'],
    ['any other step: its description', [S('other', 'schulte', 'eye', { desc: 'Kendi açıklaması' })], 0, 'Kendi açıklaması'],
    ['any other step without one', [S('other', 'schulte', 'eye')], 0, 'Yönergeyi izle ve çalışmayı tamamla.'],
  ])('instruction: %s', (_n, steps, i, expected) => {
    expect(smartStepInstruction(steps[i], plan(steps), i)).toBe(expected);
  });
});

// ---------------------------------------------------------------- continue control

const STEPS = [
  S('eye_count_v3_yatay', 'eye', 'eye', { eyeTaskMode: 'count' }),
  S('block_speed_core', 'fixation', 'reading', { textIndex: 1 }),
  S('daily_reading_pulse', 'free', 'test', { textIndex: 5, assessmentRole: 'pulse' }),
];

describe('continue control', () => {
  let root: Root;
  let host: HTMLElement;
  let data: StudentData;
  let setMod: ReturnType<typeof vi.fn>;
  const saveCore = { ...programCore };

  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2026, 10, 5, 10, 0));
    setDailyEnv({ now: () => new Date() });
    linkProgramCore({ buildSmartReadingPlan: () => plan(STEPS), lxMainProgramSessions: null });
    data = { sessions: [], level: null };
    continueSource.data = () => data;
    setMod = vi.fn();
    smartActivateStudent(student);
    ({ host, root } = mountRoot());
  });
  afterEach(() => {
    unmountRoot({ host, root });
    continueSource.data = null;
    linkProgramCore(saveCore);
    vi.useRealTimers();
  });

  const draw = (moduleKey: string) => act(() => {
    root.render(<DailyContinue moduleKey={moduleKey} inputs={{ student, sd: data, setMod: setMod as never }} />);
  });
  const result = (record: SessionRecord | null) => act(() => {
    if (record) data = { ...data, sessions: [...data.sessions, record] };
    smartSetStepDoneFlag(true);
  });
  const bar = () => host.querySelector('[data-lx-continue]');

  it('holds an eye result for 4500 ms with a countdown, then opens the next step once', () => {
    smartOpenDailyStep(STEPS[0], plan(STEPS), 0);
    draw('eye');
    expect(bar()).toBeNull();
    result({ module: 'Göz Egzersizi', dailyDay: 1, dailyStepId: STEPS[0].id, durationCompleted: true });
    expect(bar()?.textContent).toContain('✓ Sonucun kaydedildi');
    expect(bar()?.textContent).toContain('sıradaki çalışma 5 sn sonra açılacak');
    act(() => { vi.advanceTimersByTime(1000); });
    expect(bar()?.textContent).toContain('sıradaki çalışma 4 sn sonra açılacak');
    // A second raise of the flag for the same result changes nothing.
    result(null);
    act(() => { vi.advanceTimersByTime(3499); });
    expect(setMod).not.toHaveBeenCalled();
    act(() => { vi.advanceTimersByTime(1); });
    expect(setMod.mock.calls).toEqual([['fixation']]);
    expect(sessionStorage.getItem('smart_daily_current_step_id')).toBe('block_speed_core');
    expect(sessionStorage.getItem('smart_daily_step_done')).toBeNull();
    act(() => { vi.advanceTimersByTime(10000); });
    expect(setMod).toHaveBeenCalledTimes(1);
  });

  it('moves on at once with "Devam et", and only once however often it is pressed', () => {
    smartOpenDailyStep(STEPS[0], plan(STEPS), 0);
    draw('eye');
    result({ module: 'Göz Egzersizi', dailyDay: 1, dailyStepId: STEPS[0].id, durationCompleted: true });
    const button = [...host.querySelectorAll('button')].find((b) => b.textContent === 'Devam et')!;
    act(() => { button.click(); button.click(); });
    act(() => { vi.advanceTimersByTime(8000); });
    expect(setMod.mock.calls).toEqual([['fixation']]);
  });

  it('moves on at once after a reading with its quiz, and closes the route after the last step', () => {
    saveDoneOfDay(student, 1, ['eye_count_v3_yatay', 'block_speed_core']);
    smartOpenDailyStep(STEPS[2], plan(STEPS), 2);
    draw('free');
    result({ module: 'Serbest Test', wpm: 150, comp: 80, dailyDay: 1, dailyStepId: 'daily_reading_pulse' });
    expect(bar()).toBeNull();
    expect(setMod.mock.calls).toEqual([['daily']]);
    expect(sessionStorage.getItem(LOCKED_KEY)).toBeNull();
    expect(isDayCompleted(smartProgramAccess(student), 1)).toBe(true);
  });

  it('holds a reading step by its module\'s time', () => {
    expect([holdMsFor('pointer'), holdMsFor('magnifier'), holdMsFor('eye'), holdMsFor('schulte')]).toEqual([7500, 6000, 4500, 4500]);
    saveDoneOfDay(student, 1, ['eye_count_v3_yatay']);
    smartOpenDailyStep(STEPS[1], plan(STEPS), 1);
    draw('fixation');
    // The latest stored session belongs to another step: the result is held.
    result({ module: 'Blok Dorad', wpm: 150, comp: 80, dailyDay: 1, dailyStepId: 'something_else' });
    expect(bar()).not.toBeNull();
    act(() => { vi.advanceTimersByTime(4500); });
    expect(setMod).toHaveBeenCalledWith('free');
  });

  it('stays hidden off the programme route', () => {
    draw('eye');
    act(() => { smartSetStepDoneFlag(true); vi.advanceTimersByTime(600); });
    expect(bar()).toBeNull();
    expect(setMod).not.toHaveBeenCalled();
  });
});

describe('completing the day', () => {
  beforeEach(() => setDailyEnv({ now: () => new Date(2026, 10, 5, 10) }));
  const saveCore = { ...programCore };
  afterEach(() => linkProgramCore(saveCore));

  it('completes the day with its last step and hands it to the upload queue with the plan\'s step ids', () => {
    linkProgramCore({ buildSmartReadingPlan: () => plan(STEPS), lxMainProgramSessions: null });
    const capture = vi.fn(() => true);
    (globalThis as Record<string, unknown>).LXProgressSync = { captureProgramDay: capture };
    smartActivateStudent(student);
    saveDoneOfDay(student, 1, ['eye_count_v3_yatay', 'block_speed_core']);
    smartOpenDailyStep(STEPS[2], plan(STEPS), 2);
    const sd: StudentData = { sessions: [{ module: 'Serbest Test', dailyDay: 1 }], level: null };
    const r = smartCompleteAndFindNext(student, sd);
    delete (globalThis as Record<string, unknown>).LXProgressSync;
    expect(r).toMatchObject({ next: null, nextIndex: -1, dayCompleted: true, day: 1 });
    expect(capture).toHaveBeenCalledWith(student, 1, sd.sessions, STEPS.map((s) => s.id));
  });

  it('never completes a day whose plan has a single step', () => {
    linkProgramCore({ buildSmartReadingPlan: () => plan([S('assess', 'assess', 'test')]), lxMainProgramSessions: null });
    smartActivateStudent(student);
    smartOpenDailyStep(S('assess', 'assess', 'test'), null, 0);
    expect(smartCompleteAndFindNext(student, { sessions: [], level: null }).dayCompleted).toBe(false);
    expect(isDayCompleted(smartProgramAccess(student), 1)).toBe(false);
  });
});
