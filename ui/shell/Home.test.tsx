import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { smartActiveDateKey, smartProgressKey, smartStudentKey, type RecordStore, type SessionRecord, type StudentData, type StudentRecord } from '../store';
import { setDailyEnv } from '../program/dailyProgress';
import { linkProgramCore, programCore } from '../program/dailyCore';
import { StudentHome } from './Home';
import { LIBRARY_CATEGORIES, TILE_NAMES, homeFigures, libraryKey, openFreeExercise, programDoor } from './homeRules';
import { CATEGORY_ART_KEYS, TILE_ART_KEYS } from './drawings';
import { createShell } from './shellState';
import { createSessionIntake } from './intake';
import type { DailyPlan } from '../program/dailyTypes';
import { createAccountConfirm } from '../sync/confirm';
import { mountRoot, unmountRoot } from '../test/render';

const NOW = new Date(2026, 11, 18, 10, 0, 0);
const TODAY = '18.12.2026';

const student = (extra: Partial<StudentRecord> = {}): StudentRecord => ({
  id: 'ogr-5', teacherId: null, teacherName: 'Okurova', name: 'Deniz Yıldız', trainingWpmCap: null, workedTextTitles: [],
  grade: '6-7', gradeLevel: 6, baselineWpm: 140, targetWpm: 180, assignedModules: [],
  schemaVersion: 'lx_reading_center_v1', createdAt: '05.01.2026', createdAtIso: '2026-01-05T09:00:00.000Z', ...extra,
});

const manualBaseline = (wpm: number, comp: number): SessionRecord => ({
  id: 1, date: '01.12.2026', module: 'Manuel Ölçüm', title: 'İlk manuel ölçüm', wpm, comp, manual: true, seconds: 60, wordCount: wpm,
});
const pulse = (wpm: number, comp: number, extra: Partial<SessionRecord> = {}): SessionRecord => ({
  id: 2, date: '02.12.2026', module: 'Serbest Test', title: 'Nabız', wpm, comp, activityOrigin: 'program', dailyDay: 2,
  dailyStepId: 'daily_reading_pulse', assessmentRole: 'pulse', ...extra,
});
const freeReading: SessionRecord = { id: 3, date: '02.12.2026', module: 'Serbest Test', title: 'Serbest', wpm: 0, comp: 90, manual: true, manualOnly: true, activityOrigin: 'manual' };

/** The daily flow has already seen today, so it keeps the open route. */
function seenToday(s: StudentRecord = student()): void {
  localStorage.setItem(smartActiveDateKey(smartStudentKey(s)), TODAY);
  sessionStorage.setItem('smart_active_student_key', smartStudentKey(s));
}

function storeProgress(s: StudentRecord, completed: Record<string, string>): void {
  localStorage.setItem(smartProgressKey(smartStudentKey(s)), JSON.stringify({ version: 2, completed }));
}
const days = (n: number, date = (d: number) => `${String((d % 28) + 1).padStart(2, '0')}.10.2026`) =>
  Object.fromEntries(Array.from({ length: n }, (_, i) => [String(i + 1), date(i + 1)]));

function draw(props: { student: StudentRecord; sd: StudentData; setMod?: (k: string) => void }) {
  const mounted = mountRoot();
  const { host, root } = mounted;
  const setMod = props.setMod ?? vi.fn();
  act(() => root.render(<StudentHome student={props.student} sd={props.sd} setMod={setMod} />));
  return { host, setMod, unmount: () => unmountRoot(mounted) };
}
const buttonNamed = (host: ParentNode, name: string) => {
  const b = [...host.querySelectorAll('button')].find((x) => (x.getAttribute('aria-label') ?? x.textContent?.trim()) === name);
  if (!b) throw new Error(`no button ${name}`);
  return b;
};
const press = (key: string, repeat = false) => act(() => { window.dispatchEvent(new KeyboardEvent('keydown', { key, repeat, bubbles: true, cancelable: true })); });

const savedCore = { ...programCore };
beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  setDailyEnv({ now: () => NOW });
});
afterEach(() => {
  vi.restoreAllMocks();
  setDailyEnv(null);
  linkProgramCore(savedCore);
  document.body.innerHTML = '';
});

describe('which home a student sees', () => {
  it.each([
    ['a typed-in baseline only', [manualBaseline(150, 80)], { wpm: 150, comp: 80, efficiency: 120 }],
    ['programme readings all rejected after the baseline', [manualBaseline(150, 80), pulse(170, 60, { accepted: false }), pulse(180, 50, { accepted: false })], { wpm: 150, comp: 80, efficiency: 120 }],
    ['rejected programme readings and nothing else', [pulse(170, 60, { accepted: false })], null],
    ['a 20-second rejection after an accepted pulse', [pulse(160, 0.9), pulse(0, 80, { invalidReading: true, originalWpm: 400 })], { wpm: 160, comp: 90, efficiency: 144 }],
    ['free practice only', [freeReading], null],
  ])('%s', (_name, sessions, expected) => {
    expect(homeFigures(sessions as SessionRecord[])).toEqual(expected);
  });

  it('asks a new student for a baseline, with both ways to give one', () => {
    const { host, setMod } = draw({ student: student(), sd: { sessions: [freeReading], level: null } });
    expect(host.querySelector('#lx-home-title')?.textContent).toBe('Merhaba, Deniz! 👋');
    // The band, as the programme's texts are chosen by it (the year is 6).
    expect(host.textContent).toContain('6-7. Sınıf · Hedef: 180 KDK');
    expect(host.textContent).toContain('Önce başlangıç okuma ölçümü gerekli');
    expect(host.textContent).toContain('Bu ekrandan sonra açılacaklar');
    act(() => buttonNamed(host, 'Elimde Ölçüm Var').click());
    act(() => buttonNamed(host, 'Şimdi Ölçüm Yap').click());
    expect(setMod).toHaveBeenNthCalledWith(1, 'manualbase');
    expect(setMod).toHaveBeenNthCalledWith(2, 'assess');
    expect(host.querySelector('.lx-library')).toBeNull();
  });

  it('shows the work area with the last validated reading and the version without its pilot mark', () => {
    const { host, setMod } = draw({ student: student(), sd: { sessions: [manualBaseline(150, 80), pulse(172, 0.75)], level: null } });
    expect(host.querySelector('#lx-home-title')?.textContent).toBe('Çalışma alanın');
    expect(host.textContent).toContain('Sürüm 0.5.69');
    expect(host.textContent).not.toContain('pilot');
    const values = [...host.querySelectorAll('.lx-home-figure-value')].map((e) => e.textContent);
    expect(values).toEqual(['172 KDK', '%75', '129']);
    act(() => buttonNamed(host, 'Gelişimini gör ↗').click());
    expect(setMod).toHaveBeenCalledWith('stats');
  });
});

describe('programme door', () => {
  it.each([
    ['highest day 32', { highestCompleted: 32, completedToday: 2, selectedDay: 33 }, 'Çalışmaya devam', '30 / 30 gün tamamlandı', 'Kazandığın becerileri birlikte koruyalım.'],
    ['two days today', { highestCompleted: 6, completedToday: 2, selectedDay: 6 }, 'Yarın devam edebilirsin', '6 / 30 gün tamamlandı', 'Sıradaki çalışmana birlikte devam edelim.'],
    ['one day today', { highestCompleted: 6, completedToday: 1, selectedDay: 7 }, 'Kaldığın yerden devam', '6 / 30 gün tamamlandı', 'Sıradaki çalışmana birlikte devam edelim.'],
    ['day 30 just reached', { highestCompleted: 30, completedToday: 0, selectedDay: 31 }, 'Çalışmaya devam', '30 / 30 gün tamamlandı', 'Kazandığın becerileri birlikte koruyalım.'],
  ])('%s', (_name, facts, badge, progress, line) => {
    expect(programDoor(facts)).toMatchObject({ badge, progress, line, day: facts.selectedDay });
  });

  it('reads the stored progress: 32 days done shows the full bar', () => {
    const s = student();
    storeProgress(s, days(32));
    const { host } = draw({ student: s, sd: { sessions: [manualBaseline(150, 80)], level: null } });
    expect(host.querySelector('.lx-door-badge')?.textContent).toBe('Çalışmaya devam');
    const bar = host.querySelector('[role="progressbar"]')!;
    expect(bar.getAttribute('aria-label')).toBe('Tamamlanan ana program günleri');
    expect([bar.getAttribute('aria-valuenow'), bar.getAttribute('aria-valuemax')]).toEqual(['30', '30']);
    expect(host.querySelector('.lx-door-day strong')?.textContent).toBe('33');
  });

  it('reads two days completed today as a pause until tomorrow, and opens the daily screen', () => {
    const s = student();
    storeProgress(s, { ...days(3), 4: TODAY, 5: TODAY });
    seenToday(s);
    sessionStorage.setItem('smart_free_activity', '1');
    sessionStorage.setItem('smart_daily_locked', '1');
    const { host, setMod } = draw({ student: s, sd: { sessions: [manualBaseline(150, 80)], level: null } });
    expect(host.querySelector('.lx-door-badge')?.textContent).toBe('Yarın devam edebilirsin');
    expect(host.querySelector('.lx-door-progress span')?.textContent).toBe('5 / 30 gün tamamlandı');
    act(() => buttonNamed(host, 'Programa devam et →').click());
    expect(setMod).toHaveBeenCalledTimes(1);
    expect(setMod).toHaveBeenCalledWith('daily');
    // Going to the programme leaves its route alone and drops only the free-reading mark.
    expect(sessionStorage.getItem('smart_free_activity')).toBeNull();
    expect(sessionStorage.getItem('smart_daily_locked')).toBe('1');
  });
});

describe('library', () => {
  it('has a tile name and a drawing for every exercise and every category', () => {
    const keys = new Set(LIBRARY_CATEGORIES.flatMap((c) => c.keys));
    expect(keys.size).toBe(28);
    for (const k of keys) {
      expect(TILE_NAMES[k], k).toBeTruthy();
      expect(TILE_ART_KEYS, k).toContain(k);
    }
    expect(CATEGORY_ART_KEYS).toEqual(LIBRARY_CATEGORIES.map((c) => c.id));
  });

  it('keeps the open category per student across a visit to an exercise and closes it with Escape', () => {
    const s = student();
    const sd = { sessions: [manualBaseline(150, 80)], level: null };
    const scroll = vi.spyOn(window, 'scrollTo').mockImplementation(() => {});
    const first = draw({ student: s, sd });
    act(() => (first.host.querySelector('[data-lx-category="attention"]') as HTMLButtonElement).click());
    expect(sessionStorage.getItem(libraryKey('ogr-5'))).toBe('attention');
    expect(scroll).toHaveBeenCalledWith(0, 0);
    const names = [...first.host.querySelectorAll('.lx-tile')].map((b) => b.textContent);
    expect(names).toEqual(['Kelime Büyüteci', 'Kelimeyi Bul, Sayıyı Hatırla', 'Kelime Hafızası', 'Sayıları Hatırla', 'Takip Et ve Hatırla',
      'Değişikliği Bul', 'Deseni Tamamla', 'Ortadaki Oku Bul', 'Sembol Tarama']);
    expect(first.host.querySelectorAll('.lx-tile svg')).toHaveLength(9);
    expect(document.activeElement?.getAttribute('aria-label')).toBe('Ana ekrana dön');
    first.unmount();

    // Back from the exercise: the same category; another student starts at the list.
    const again = draw({ student: s, sd });
    expect(again.host.querySelector('[data-lx-open-category]')?.getAttribute('data-lx-open-category')).toBe('attention');
    const other = draw({ student: student({ id: 'ogr-6' }), sd });
    expect(other.host.querySelector('.lx-category-list')).not.toBeNull();
    other.unmount();

    // A held-down key repeats: only a fresh press goes back, and nothing else sees it.
    const seen = vi.fn();
    window.addEventListener('keydown', seen);
    press('Escape', true);
    expect(again.host.querySelector('[data-lx-open-category]')).not.toBeNull();
    press('Escape');
    window.removeEventListener('keydown', seen);
    expect(again.host.querySelector('.lx-category-list')).not.toBeNull();
    expect(sessionStorage.getItem(libraryKey('ogr-5'))).toBeNull();
    expect(seen).toHaveBeenCalledTimes(1);
    expect(document.activeElement?.getAttribute('data-lx-category')).toBe('attention');
    // With the list showing, Escape is left to others.
    press('Escape');
    expect(again.host.querySelector('.lx-category-list')).not.toBeNull();
  });

  it('leaves Escape to an open question and stays open behind it', async () => {
    sessionStorage.setItem(libraryKey('ogr-5'), 'eye');
    const { host } = draw({ student: student(), sd: { sessions: [manualBaseline(150, 80)], level: null } });
    const answer = createAccountConfirm(document).ask('Öğrenci hesabından çıkılsın mı?');
    act(() => { document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true })); });
    expect(await answer).toBe(false);
    expect(host.querySelector('[data-lx-open-category]')?.getAttribute('data-lx-open-category')).toBe('eye');
    press('Escape');
    expect(host.querySelector('.lx-category-list')).not.toBeNull();
  });

  it('ignores a stored category it does not know', () => {
    sessionStorage.setItem(libraryKey('ogr-5'), 'periph');
    const { host } = draw({ student: student(), sd: { sessions: [manualBaseline(150, 80)], level: null } });
    expect(host.querySelector('.lx-category-list')).not.toBeNull();
  });
});

// ---------------------------------------------------------------- free exercises

const PLAN: DailyPlan = {
  verifiedReadingWpm: 160, trainingReadingWpm: 165, textWpm: 170, eyeTrainingBpm: 72, eyeWpm: 70, eyeEquivalentWpm: 144,
  trainingCap: 210, steps: [],
};

function openStep(): void {
  const route: Record<string, string> = {
    smart_daily_locked: '1', smart_lock_text: '1', smart_text_index: '4', smart_assessment_role: 'pulse', smart_maintenance_practice: '1',
    smart_daily_text_student_id: 'ogr-5', smart_daily_text_family: 'aile', smart_visual_group_size: '3', smart_column_words: '2',
    smart_pointer_mode: 'window', smart_pointer_strength: '2', smart_focus_expand_level: '3', smart_daily_current_step_id: 'column_speed_core',
    smart_daily_current_name: 'Sütun', smart_daily_current_group: 'reading', smart_daily_current_index: '2', smart_daily_step_done: '1',
    smart_training_reading_wpm: '120', smart_text_wpm: '125',
  };
  for (const [k, v] of Object.entries(route)) sessionStorage.setItem(k, v);
  seenToday();
}

describe('opening a free exercise', () => {
  it('closes an open programme step and hands on the plan\u2019s speeds', () => {
    openStep();
    const setMod = vi.fn();
    openFreeExercise('column', { setMod, plan: () => PLAN });
    expect(setMod).toHaveBeenCalledWith('column');
    const left = Object.fromEntries(Object.keys(sessionStorage).map((k) => [k, sessionStorage.getItem(k)]));
    expect(left).toEqual({
      smart_active_student_key: smartStudentKey(student()),
      smart_verified_reading_wpm: '160', smart_training_reading_wpm: '165', smart_eye_training_bpm: '72', smart_eye_equivalent_wpm: '144',
      smart_eye_wpm: '70', smart_text_wpm: '165', smart_training_cap: '210',
    });
  });

  it.each([
    ['free reading marks itself free', 'free', '1'],
    ['another exercise drops the mark', 'schulte', null],
  ])('%s', (_name, key, mark) => {
    sessionStorage.setItem('smart_free_activity', '1');
    openFreeExercise(key, { setMod: vi.fn(), plan: () => null });
    expect(sessionStorage.getItem('smart_free_activity')).toBe(mark);
    // Without a plan the speeds fall back as a programme step's would.
    expect(sessionStorage.getItem('smart_text_wpm')).toBe('150');
    expect(sessionStorage.getItem('smart_training_cap')).toBeNull();
  });

  it('opens a library tile at the installed plan\u2019s tempo, and the column result is stored as manual work at speed 0', () => {
    openStep();
    linkProgramCore({ buildSmartReadingPlan: () => PLAN });
    const s = student();
    const store: RecordStore = { get: async () => undefined, set: async () => {}, del: async () => {} };
    const shell = createShell({ store, peers: { measurement: () => null, homework: () => null } });
    shell.setIntake(createSessionIntake({ alert: () => {}, uuid: () => 'u-1' }));
    shell.openStudent(s, { sessions: [manualBaseline(150, 80)], level: null });
    vi.spyOn(window, 'scrollTo').mockImplementation(() => {});
    const { host } = draw({ student: s, sd: shell.moduleInputs().sd, setMod: shell.setMod });
    expect(sessionStorage.getItem('smart_daily_locked')).toBe('1');
    act(() => (host.querySelector('[data-lx-category="reading"]') as HTMLButtonElement).click());
    act(() => (host.querySelector('[data-lx-door="column"]') as HTMLButtonElement).click());
    expect(shell.getState().moduleKey).toBe('column');
    expect(sessionStorage.getItem('smart_daily_locked')).toBeNull();
    expect(sessionStorage.getItem('smart_training_reading_wpm')).toBe('165');

    shell.addSession({ id: 9, date: TODAY, module: 'Sütun Dorad', title: 'Metin', wpm: 165, comp: 80, grade: '6-7', seconds: 60, wordCount: 165, color: '#34d399' });
    const saved = shell.moduleInputs().sessions.at(-1)!;
    expect(saved).toMatchObject({ module: 'Sütun Dorad', wpm: 0, manual: true, manualOnly: true, activityOrigin: 'manual', dailyDay: null, dailyStepId: null });
    // Free work never becomes the home's figure.
    expect(homeFigures(shell.moduleInputs().sessions)?.wpm).toBe(150);
  });
});
