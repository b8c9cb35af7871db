// What the student home shows and does, without React: the library's categories and
// tile names, the three reading figures, the programme door's badge and progress, the
// open category kept for the window's life, and the opener of free exercises, which
// closes the programme route so that a library exercise never counts as a programme step.
import { sessionComprehension, sessionStore, type GuardedStore, type SessionRecord, type StudentRecord } from '../store';
import { getGradeBand, getReadingEfficiency, getValidatedReadingSessions, wpmOf } from '../program/levels';
import { MAIN_DAYS, dailyEnv } from '../program/dailyProgress';
import { STEP_DONE_KEY, smartSetStepDoneFlag } from '../program/dailyRoute';
import type { DailyPlan } from '../program/dailyTypes';
import { LX_APP_VERSION } from '../sync/config';

// ---------------------------------------------------------------- library

export type CategoryId = 'eye' | 'attention' | 'reading' | 'measurement';

export interface LibraryCategory {
  id: CategoryId;
  title: string;
  glyph: string;
  color: string;
  keys: readonly string[];
}

export const LIBRARY_CATEGORIES: readonly LibraryCategory[] = Object.freeze([
  { id: 'eye', title: 'Göz Egzersizleri', glyph: '◉', color: '#287cae', keys: ['eye', 'schulte', 'visspan', 'saccade', 'focusexp'] },
  {
    id: 'attention', title: 'Dikkat ve Çalışma Belleği', glyph: '◇', color: '#a54b89',
    keys: ['magnifier', 'dualtask', 'wordmemory', 'attblink', 'motiondual', 'changedetect', 'patternpiece', 'flanker', 'symbolscan'],
  },
  {
    id: 'reading', title: 'Okuma Çalışmaları', glyph: '▤', color: '#287e80',
    keys: ['tacho', 'wordhunt', 'fixation', 'column', 'pointer', 'rhythm', 'linescan', 'free', 'regress', 'subvocal', 'ladder', 'phrasegroups', 'cloze', 'compspeed'],
  },
  { id: 'measurement', title: 'Ölçüm', glyph: '↗', color: '#916837', keys: ['free'] },
] as LibraryCategory[]);

export const TILE_NAMES: Readonly<Record<string, string>> = Object.freeze({
  eye: 'Göz Egzersizleri', schulte: 'Sayı Tablosu', visspan: 'Görme Genişliği', saccade: 'Bakış Hızı Testi',
  focusexp: 'Odak Genişletme', magnifier: 'Kelime Büyüteci', dualtask: 'Kelimeyi Bul, Sayıyı Hatırla',
  wordmemory: 'Kelime Hafızası', attblink: 'Sayıları Hatırla', motiondual: 'Takip Et ve Hatırla',
  changedetect: 'Değişikliği Bul', patternpiece: 'Deseni Tamamla', flanker: 'Ortadaki Oku Bul',
  symbolscan: 'Sembol Tarama', phrasegroups: 'Anlam Gruplarıyla Okuma', fixation: 'Blok Okuma',
  pointer: 'Rehberli Okuma', column: 'Sütun Okuma', linescan: 'Satır Tarama', regress: 'Geri Atlama Önleme',
  subvocal: 'İç Sesi Azaltma', ladder: 'Hız Merdiveni', rhythm: 'Ritimli Okuma', cloze: 'Eksik Harf',
  compspeed: 'Hız-Anlama Dengesi', tacho: 'Kelime Tanıma', wordhunt: 'Kelime Avcısı', free: 'Serbest Okuma',
});

export function categoryById(id: unknown): LibraryCategory | null {
  return LIBRARY_CATEGORIES.find((c) => c.id === id) ?? null;
}

export const LIBRARY_KEY_PREFIX = 'lx_clean_library:';
export const libraryKey = (studentId: string) => `${LIBRARY_KEY_PREFIX}${studentId}`;

/** The open category of the student's library; anything unknown means the category list. */
export function readOpenCategory(studentId: string, store: GuardedStore = sessionStore): CategoryId | null {
  return categoryById(store.get(libraryKey(studentId)))?.id ?? null;
}

export function writeOpenCategory(studentId: string, id: CategoryId | null, store: GuardedStore = sessionStore): void {
  if (id === null) store.remove(libraryKey(studentId));
  else store.set(libraryKey(studentId), id);
}

// ---------------------------------------------------------------- figures

export interface ReadingFigures {
  wpm: number;
  comp: number | null;
  efficiency: number | null;
}

/** The last validated reading's speed, comprehension and efficiency; null before the first one. */
export function homeFigures(sessions: readonly SessionRecord[] | null | undefined): ReadingFigures | null {
  const validated = getValidatedReadingSessions(sessions);
  const last = validated[validated.length - 1];
  if (!last) return null;
  return { wpm: wpmOf(last), comp: sessionComprehension(last), efficiency: getReadingEfficiency(last) };
}

export interface FigureTile { label: string; value: string; note: string }

export function figureTiles(f: ReadingFigures | null): FigureTile[] {
  return [
    { label: 'Son Ölçüm Hızı', value: f && f.wpm > 0 ? `${f.wpm} KDK` : '—', note: 'Son ana program ölçümü' },
    { label: 'Anlama', value: f && f.comp !== null ? `%${f.comp}` : '—', note: 'Son ana program ölçümü' },
    { label: 'Okuma Verimi', value: f && f.efficiency !== null ? String(f.efficiency) : '—', note: 'Hız ve anlama birlikte' },
  ];
}

// ---------------------------------------------------------------- greeting

export interface Greeting { initial: string; hello: string; line: string }

/** The new student's greeting: initial, first name and the grade with its target speed. */
export function greeting(student: Partial<StudentRecord> | null | undefined): Greeting {
  const name = typeof student?.name === 'string' ? student.name.trim() : '';
  const first = name.split(/\s+/)[0] ?? '';
  const initial = first ? first.charAt(0).toLocaleUpperCase('tr-TR') : '?';
  // The band ("6-7. Sınıf"), as the programme's texts are chosen by it; the year only when no band is known.
  const level = typeof student?.grade === 'string' && student.grade !== ''
    ? student.grade
    : typeof student?.gradeLevel === 'number' && Number.isFinite(student.gradeLevel) && student.gradeLevel > 0 ? String(student.gradeLevel) : '';
  const target = getGradeBand(student?.grade, student).target;
  return { initial, hello: `Merhaba, ${first}! 👋`, line: `${level}. Sınıf · Hedef: ${target} KDK` };
}

/** "Sürüm 0.5.69": the build version without its trailing "-pilot". */
export function versionLine(version: string = LX_APP_VERSION): string {
  return `Sürüm ${version.replace(/-pilot$/, '')}`;
}

// ---------------------------------------------------------------- programme door

export interface DoorFacts { highestCompleted: number; completedToday: number; selectedDay: number }

export interface DoorView {
  badge: 'Çalışmaya devam' | 'Yarın devam edebilirsin' | 'Kaldığın yerden devam';
  day: number;
  line: string;
  done: number;
  progress: string;
}

export function programDoor({ highestCompleted, completedToday, selectedDay }: DoorFacts): DoorView {
  const highest = Number.isFinite(highestCompleted) && highestCompleted > 0 ? Math.trunc(highestCompleted) : 0;
  const badge = highest >= MAIN_DAYS ? 'Çalışmaya devam' : completedToday >= 2 ? 'Yarın devam edebilirsin' : 'Kaldığın yerden devam';
  const done = Math.min(highest, MAIN_DAYS);
  return {
    badge,
    day: selectedDay,
    line: selectedDay > MAIN_DAYS ? 'Kazandığın becerileri birlikte koruyalım.' : 'Sıradaki çalışmana birlikte devam edelim.',
    done,
    progress: `${done} / ${MAIN_DAYS} gün tamamlandı`,
  };
}

// ---------------------------------------------------------------- opening a free exercise

/** Route values of an open programme step; a library exercise runs without them. */
export const PROGRAM_ROUTE_KEYS: readonly string[] = Object.freeze([
  'smart_daily_locked', 'smart_lock_text', 'smart_text_index', 'smart_assessment_role', 'smart_maintenance_practice',
  'smart_daily_text_student_id', 'smart_daily_text_family', 'smart_visual_group_size', 'smart_column_words',
  'smart_pointer_mode', 'smart_pointer_strength', 'smart_focus_expand_level', 'smart_daily_current_step_id',
  'smart_daily_current_name', 'smart_daily_current_group', 'smart_daily_current_index',
]);

export const FREE_ACTIVITY_KEY = 'smart_free_activity';

const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

/** The plan's speeds under the route names, as a programme step writes them; null removes the key. */
export function routeSpeeds(plan: DailyPlan | null): Record<string, string | null> {
  const p: Partial<DailyPlan> = plan ?? {};
  const eyeRhythm = num(p.eyeTrainingBpm) ?? num(p.eyeWpm);
  const baseTempo = num(p.trainingReadingWpm) ?? num(p.textWpm);
  const text = (v: number | null) => (v === null ? null : String(v));
  return {
    smart_verified_reading_wpm: String(num(p.verifiedReadingWpm) ?? num(p.currentWpm) ?? 0),
    smart_training_reading_wpm: String(baseTempo ?? 0),
    smart_eye_training_bpm: String(eyeRhythm ?? 0),
    smart_eye_equivalent_wpm: String(num(p.eyeEquivalentWpm) ?? (eyeRhythm !== null ? eyeRhythm * 2 : 0)),
    smart_eye_wpm: text(num(p.eyeWpm) ?? eyeRhythm),
    smart_text_wpm: String(baseTempo ?? 150),
    smart_training_cap: text(num(p.trainingCap)),
  };
}

export interface OpenContext {
  setMod: (key: string) => void;
  /** The plan whose speeds a free exercise starts from; asked only for keys other than `daily`. */
  plan: () => DailyPlan | null;
  /** The session-scoped store of the route values (the daily flow's by default). */
  session?: GuardedStore;
}

/** Opens an exercise from the library: outside the programme, at the plan's current speeds. */
export function openFreeExercise(key: string, { setMod, plan, session = dailyEnv.session }: OpenContext): void {
  if (key !== 'daily') {
    for (const k of PROGRAM_ROUTE_KEYS) session.remove(k);
    let current: DailyPlan | null = null;
    try { current = plan(); } catch { current = null; }
    for (const [k, v] of Object.entries(routeSpeeds(current))) {
      if (v === null) session.remove(k);
      else session.set(k, v);
    }
    // The daily flow's own clear also tells a waiting continue control.
    try { smartSetStepDoneFlag(false); } catch { /* cleared below all the same */ }
    session.remove(STEP_DONE_KEY);
    if (key === 'free') session.set(FREE_ACTIVITY_KEY, '1');
    else session.remove(FREE_ACTIVITY_KEY);
  } else {
    session.remove(FREE_ACTIVITY_KEY);
  }
  setMod(key);
}

