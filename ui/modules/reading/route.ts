// Route values the daily programme leaves in the session store when it opens a step.
// A module opened from the home screen finds them absent and uses its own defaults.
import { sessionStore, type GuardedStore } from '../../store';

export const ROUTE = {
  locked: 'smart_daily_locked',
  lockText: 'smart_lock_text',
  textIndex: 'smart_text_index',
  textWpm: 'smart_text_wpm',
  eyeWpm: 'smart_eye_wpm',
  groupSize: 'smart_visual_group_size',
  columnWords: 'smart_column_words',
  role: 'smart_assessment_role',
  stepName: 'smart_daily_step_name',
  currentName: 'smart_daily_current_name',
  instruction: 'smart_daily_instruction',
  stepId: 'smart_daily_current_step_id',
  freeActivity: 'smart_free_activity',
} as const;

const positiveInt = (text: string | null): number | null => {
  if (text === null || !/^\s*\d+\s*$/.test(text)) return null;
  const n = Number(text);
  return Number.isSafeInteger(n) && n > 0 ? n : null;
};

export function isProgrammeMode(store: GuardedStore = sessionStore): boolean {
  return store.get(ROUTE.locked) === '1';
}

export function isTextLocked(store: GuardedStore = sessionStore): boolean {
  return store.get(ROUTE.locked) === '1' && store.get(ROUTE.lockText) === '1';
}

/** Starting speed of a text ("text") or eye-paced ("eye") exercise. */
export function smartInitialWpm(kind: 'text' | 'eye', fallback: number, store: GuardedStore = sessionStore): number {
  return positiveInt(store.get(kind === 'eye' ? ROUTE.eyeWpm : ROUTE.textWpm)) ?? fallback;
}

/** Words per group; the programme's value counts only while a step is open. */
export function smartInitialGroupSize(key: string, fallback: number, store: GuardedStore = sessionStore): number {
  if (!isProgrammeMode(store)) return fallback;
  return positiveInt(store.get(key)) ?? fallback;
}

/** The stored text position, read leniently: anything unreadable counts as 0. */
export function routeTextIndex(store: GuardedStore = sessionStore): number {
  const n = Number.parseInt(store.get(ROUTE.textIndex) ?? '', 10);
  return Number.isFinite(n) ? n : 0;
}

/** The position a module opens with: the locked one in a programme step, else 0. */
export function initialTextIndex(store: GuardedStore = sessionStore): number {
  if (!isTextLocked(store)) return 0;
  const raw = (store.get(ROUTE.textIndex) ?? '').trim();
  return /^-?\d+$/.test(raw) ? Number(raw) : 0;
}

/** A position reduced into the list, negative values included. */
export function wrapIndex(index: number, length: number): number {
  if (length <= 0) return 0;
  const i = Math.trunc(Number.isFinite(index) ? index : 0);
  return ((i % length) + length) % length;
}

export type AssessmentRole = 'pulse' | 'validation' | null;

export function assessmentRole(store: GuardedStore = sessionStore): AssessmentRole {
  const r = store.get(ROUTE.role);
  return r === 'pulse' || r === 'validation' ? r : null;
}

export function routeText(key: string, store: GuardedStore = sessionStore): string {
  return (store.get(key) ?? '').trim();
}
