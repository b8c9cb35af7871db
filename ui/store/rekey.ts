// Moving a student's per-student keys when the same person arrives under a new account id.
import { persistentStore, type GuardedStore } from './storage';
import { studentKeyForm } from './keys';

/** Account-state keys belong to the account and never move with a student. */
export const ACCOUNT_KEY_PREFIX = 'lx_account_';

// Keys that hold data of the whole device (or are moved by their owners) rather than
// one student's: re-keying by name would throw them away when an id happens to occur
// inside the key's own name (an id "1" inside "…_v1").
const SHARED_KEYS: ReadonlySet<string> = new Set([
  'hr_roster', 'hr_alldata', 'hr_custom_texts',
  'lx_progress_sync_v1', 'lx_study_time_v1', 'lx_homework_v1', 'lx_eye_metronome_v1',
  'lx_installation_id_v1',
]);

const WORD_CHAR = /[A-Za-z0-9\-çÇğĞıİöÖşŞüÜ]/u;

/**
 * Index of the first occurrence of `form` in `key` that is not glued to further
 * letters or digits on either side, or -1. A student "ali" must not take the keys of
 * "alice", nor id "1" the "1" of a version suffix.
 */
export function findStudentForm(key: string, form: string): number {
  if (form === '') return -1;
  let from = 0;
  for (;;) {
    const at = key.indexOf(form, from);
    if (at < 0) return -1;
    const before = at > 0 ? key[at - 1] : '';
    const after = key[at + form.length] ?? '';
    const gluedBefore = before !== '' && WORD_CHAR.test(before) && WORD_CHAR.test(form[0]);
    const gluedAfter = after !== '' && WORD_CHAR.test(after) && WORD_CHAR.test(form[form.length - 1]);
    if (!gluedBefore && !gluedAfter) return at;
    from = at + 1;
  }
}

export interface RekeyReport { moved: string[]; dropped: string[] }

/**
 * Re-keys the persistent per-student keys from an old id to a new one: a key holding
 * the old student key form gets the new form in its place; the value is copied only
 * into an empty target, and the old key is removed in every case.
 */
export function rekeyStudentStorage(oldId: unknown, newId: unknown, store: GuardedStore = persistentStore): RekeyReport {
  const report: RekeyReport = { moved: [], dropped: [] };
  if (!present(oldId) || !present(newId) || String(oldId) === String(newId)) return report;
  const oldForm = studentKeyForm(String(oldId));
  const newForm = studentKeyForm(String(newId));
  // Two ids with the same key form share their keys already; moving would delete them.
  if (oldForm === newForm) return report;
  for (const key of store.keys()) {
    if (key.startsWith(ACCOUNT_KEY_PREFIX) || SHARED_KEYS.has(key)) continue;
    const at = findStudentForm(key, oldForm);
    if (at < 0) continue;
    const target = key.slice(0, at) + newForm + key.slice(at + oldForm.length);
    const value = store.get(key);
    const existing = store.get(target);
    if ((existing === null || existing === '') && value !== null) {
      if (store.set(target, value)) report.moved.push(key);
      else continue; // keep the only copy when it could not be written elsewhere
    } else {
      report.dropped.push(key);
    }
    store.remove(key);
  }
  return report;
}

function present(v: unknown): boolean {
  return (typeof v === 'string' && v !== '') || (typeof v === 'number' && Number.isFinite(v));
}

export type RekeyHook = (oldId: string, newId: string) => void;

// Owners of records with their own student fields move them after the plain keys:
// the upload queue first, then the study time. Their modules register here.
const hooks: { uploadQueue: RekeyHook | null; studyTime: RekeyHook | null } = { uploadQueue: null, studyTime: null };

export function registerRekeyHook(stage: 'uploadQueue' | 'studyTime', hook: RekeyHook | null): void {
  hooks[stage] = hook;
}

/** Re-keys stored keys, then the upload queue and the study time, in that order. */
export function rekeyStudent(oldId: unknown, newId: unknown, store: GuardedStore = persistentStore): RekeyReport {
  const report = rekeyStudentStorage(oldId, newId, store);
  if (!present(oldId) || !present(newId) || String(oldId) === String(newId)) return report;
  for (const stage of ['uploadQueue', 'studyTime'] as const) {
    const hook = hooks[stage];
    if (!hook) continue;
    try { hook(String(oldId), String(newId)); } catch { /* one owner's failure must not stop the next */ }
  }
  return report;
}
