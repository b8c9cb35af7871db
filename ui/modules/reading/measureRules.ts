// Rules of the level test and the typed-in baseline that do not need a screen.
import { gradeKeyForYear, yearForGradeKey, type GradeKey } from '../../content';

export const SHORT_READING_MS = 20000;
export const MAX_TEST_WPM = 700;

export const ROAD_MAPS: Readonly<Record<string, readonly string[]>> = {
  baslangic: ['👁️ Göz Egzersizleri', '🔢 Schulte 3×3', '📖 Bant Okuma 100–130 KDK', '⏱️ Serbest Test ile ölç'],
  gelisen: ['🔢 Schulte 4×4', '👁️🗨️ Fiksasyon Azaltma', '📑 Sütun Okuma', '🎯 Odak Genişletme'],
  orta: ['🔢 Schulte 5×5', '🪜 Hız Merdiveni', '🔒 Geri Atlama Önleme', '👆 Pointer Okuma'],
  ileri: ['⚡ Blok Okuma 300+ KDK', '🔇 İç Sesi Azaltma', '🏃 Tarama ve Ön Okuma', '🎯 Odak Genişletme'],
  uzman: ['⚡ 500+ KDK RSVP', '🪜 Hız Merdiveni Uzman', '📊 Anlama testleri', '🔢 Schulte 6×6'],
};

/** A level test is stored only when it took at least 20 s and reached no more than 700 KDK. */
export function levelTestRefused(wpm: number, elapsedMs: number): boolean {
  return !(elapsedMs >= SHORT_READING_MS) || wpm > MAX_TEST_WPM;
}

/** The year a screen starts with: the student's own year, else one of their band, else the given band's. */
export function presetYear(student: { gradeLevel?: unknown; grade?: unknown } | null | undefined, fallbackBand: string): number {
  const own = Number(student?.gradeLevel);
  if (Number.isInteger(own) && own >= 4 && own <= 8) return own;
  return yearForGradeKey(student?.grade) ?? yearForGradeKey(fallbackBand) ?? 4;
}

export function bandOfYear(year: number): GradeKey {
  return gradeKeyForYear(year) ?? '4-5';
}

function num(text: string): number {
  const n = Number(String(text).replace(',', '.').trim());
  return Number.isFinite(n) ? n : 0;
}

export interface ManualEntry { words: string; minutes: string; seconds: string; comp: string; target: string }

export interface ManualFigures { words: number; totalSeconds: number; wpm: number }

export function manualFigures(e: ManualEntry): ManualFigures {
  const words = Math.max(0, Math.round(num(e.words)));
  const totalSeconds = Math.max(0, num(e.minutes) * 60 + num(e.seconds));
  const wpm = totalSeconds > 0 ? Math.round(words / (totalSeconds / 60)) : 0;
  return { words, totalSeconds, wpm };
}

export function clampComp(text: string): number {
  return Math.min(100, Math.max(0, Math.round(num(text))));
}

/** The account's target wins; else the entered one, the student's, or 200, kept within 40 … 2000. */
export function manualTarget(accountTarget: number | null, entered: string, studentTarget: unknown): number {
  if (accountTarget !== null) return accountTarget;
  const typed = num(entered);
  const own = Number(studentTarget);
  const base = typed > 0 ? typed : Number.isFinite(own) && own > 0 ? own : 200;
  return Math.min(2000, Math.max(40, Math.round(base)));
}

/** The target speed the signed-in account holds for this student, if any. */
export function accountTargetWpm(studentId: unknown): number | null {
  try {
    const acc = (globalThis as { LXStudentAccount?: { getState?: () => unknown } }).LXStudentAccount;
    const state = typeof acc?.getState === 'function' ? acc.getState() as { student?: { id?: unknown; targetWpm?: unknown } } | null : null;
    const p = state?.student;
    if (!p || String(p.id) !== String(studentId)) return null;
    const t = p.targetWpm;
    return typeof t === 'number' && Number.isInteger(t) && t >= 1 && t <= 2000 ? t : null;
  } catch { return null; }
}
