// The student account: who is signed in on this device, the account token, and the
// progress the service handed over at sign-in. Everything here works offline except
// sign-in, upload and homework.
import type { HostBridge } from '../host/bridge';
import { isPlainObject, parseJSON, persistentStore, readJSON, rekeyStudent, writeJSON, type GuardedStore } from '../store';
import { apiError, type Api } from './api';
import { LX_APP_VERSION } from './config';

export const ACCOUNT_STATE_KEY = 'lx_account_state_v1';
export const ACCOUNT_STATE_EVENT = 'lx-account-state';

export const MSG_NAME_REQUIRED = 'Öğrenci adını ve soyadını yaz.';
export const MSG_PIN_FORMAT = 'Öğrenci şifresi 4–6 rakamdan oluşmalıdır.';
export const MSG_SIGNED_OUT = 'Öğrenci hesabı açık değil; önce giriş yap.';
export const MSG_GRANT_UNREADABLE = 'Güvenli kasa şu anda okunamıyor; çalışmaların bu bilgisayarda bekliyor.';
export const MSG_GRANT_MISSING = 'Öğrenci hesabının anahtarı bu bilgisayarda bulunamadı. Çalışmaların bekliyor; göndermek için çıkış yapıp yeniden giriş yap.';

/** Vault record of the account token under the native host. */
export const ACCOUNT_GRANT_VAULT = 'student-account';
/**
 * Stands in the stored state for a token the host's vault keeps, so that local storage
 * never holds it in the clear while the state still reads as signed in (offline work
 * needs no token; only sign-in, upload and homework do).
 */
export const VAULT_GRANT_MARKER = 'lx-vault:student-account';

export interface StudentProfile {
  id: string;
  fullName?: string;
  gradeBand?: string;
  gradeLevel?: number;
  initialWpm?: number | null;
  targetWpm?: number | null;
  trainingWpmCap?: number | null;
  updatedAt?: string;
  [field: string]: unknown;
}

export interface CloudProgress {
  completedMainDays?: unknown;
  completedMaintenanceDays?: unknown;
  workedTextTitles?: unknown;
  baselineMeasurement?: unknown;
  readingMeasurements?: unknown;
  completedReadingActivities?: unknown;
  [field: string]: unknown;
}

export interface AccountState {
  version: 1;
  student?: StudentProfile;
  offlineGrant?: string;
  cloudProgress?: CloudProgress | null;
  previousLocalStudentId?: string | null;
  loginMethod?: string;
  activatedAt?: string;
  pendingInitialTargetWpm?: number;
  updatedAt?: string;
}

export interface AccessResult {
  student: StudentProfile;
  cloudProgress: CloudProgress | null;
  previousLocalStudentId: string | null;
}

export interface SyncAnswer {
  accepted?: number;
  created?: number;
  updated?: number;
  idempotencyKeys?: unknown;
  serverReceivedAt?: unknown;
  [field: string]: unknown;
}

export interface LXStudentAccountApi {
  getState(): AccountState;
  loginWithPin(input: { studentName?: unknown; pin?: unknown }): Promise<AccessResult>;
  signOutStudent(): void;
  rememberInitialTarget(studentId: unknown, targetWpm: unknown): void;
  syncProgress(sessions: unknown[] | null | undefined): Promise<SyncAnswer>;
  homework(completion?: unknown): Promise<unknown>;
  migrateLocalStudentKeys(previousId: unknown, nextId: unknown): void;
  subscribe(listener: (state: AccountState) => void): () => void;
  /**
   * Under the host: moves a token still stored in the clear into the vault and leaves the
   * marker in its place. Resolves true when it moved one.
   */
  secureGrant(): Promise<boolean>;
}

function signedOutState(): AccountState { return { version: 1 }; }

export function parseAccountState(value: unknown): AccountState | null {
  if (!isPlainObject(value) || value.version !== 1) return null;
  return value as unknown as AccountState;
}

export function isSignedIn(state: AccountState | null | undefined): boolean {
  const s = state?.student;
  return !!s && isPlainObject(s) && s.id !== undefined && s.id !== null && s.id !== ''
    && typeof state!.offlineGrant === 'string' && state!.offlineGrant !== '';
}

/** Trimmed, every run of white space one space. */
export function cleanStudentName(value: unknown): string {
  return String(value ?? '').trim().replace(/\s+/gu, ' ');
}

/** Only the digits, at most six of them. */
export function pinDigits(value: unknown): string {
  return String(value ?? '').replace(/\D+/g, '').slice(0, 6);
}

export function accessResultOf(state: AccountState): AccessResult | null {
  if (!isSignedIn(state)) return null;
  return {
    student: state.student!,
    cloudProgress: isPlainObject(state.cloudProgress) ? state.cloudProgress : null,
    previousLocalStudentId: typeof state.previousLocalStudentId === 'string' && state.previousLocalStudentId !== '' ? state.previousLocalStudentId : null,
  };
}

export interface AccountOptions {
  api: Api;
  deviceId: () => Promise<string>;
  store?: GuardedStore;
  now?: () => number;
  /** Sends the account-state event (the window's in the app). */
  emit?: (state: AccountState) => void;
  /** Re-keys stored keys, then the upload queue and the study time. */
  rekey?: (previousId: string, nextId: string) => void;
  /** The native host's bridge, when there is one: its vault keeps the token. */
  bridge?: () => HostBridge | null;
}

function hostText(e: unknown): string {
  return typeof e === 'string' ? e : e instanceof Error ? e.message : '';
}

export function createStudentAccount({
  api, deviceId, store = persistentStore, now = Date.now, emit = () => {}, rekey = (a, b) => { rekeyStudent(a, b, store); },
  bridge = () => null,
}: AccountOptions): LXStudentAccountApi {
  const listeners = new Set<(s: AccountState) => void>();
  // The token read from (or written to) the vault in this window, so uploads do not ask
  // the credential store every time.
  let known: { id: string; grant: string } | null = null;

  const iso = () => new Date(now()).toISOString();

  function getState(): AccountState {
    return readJSON(ACCOUNT_STATE_KEY, parseAccountState, signedOutState, store);
  }

  function saveWith(next: AccountState): { saved: AccountState; written: boolean } {
    const saved: AccountState = { ...next, version: 1, updatedAt: iso() };
    const written = writeJSON(ACCOUNT_STATE_KEY, saved, store);
    try { emit(saved); } catch { /* a listener's fault stays there */ }
    for (const fn of [...listeners]) {
      try { fn(saved); } catch { /* the same */ }
    }
    return { saved, written };
  }

  function save(next: AccountState): AccountState { return saveWith(next).saved; }

  /** Writes the token to the vault and reads it back; true only when it is there. */
  async function vaultKeeps(host: HostBridge, id: string, grant: string): Promise<boolean> {
    const payload = JSON.stringify({ version: 1, studentId: id, offlineGrant: grant });
    try {
      await host.invoke('vault_store', { namespace: ACCOUNT_GRANT_VAULT, payload });
      if ((await host.invoke('vault_load', { namespace: ACCOUNT_GRANT_VAULT })) !== payload) return false;
    } catch { return false; }
    known = { id, grant };
    return true;
  }

  async function vaultGrant(id: string): Promise<string> {
    if (known && known.id === id) return known.grant;
    const host = bridge();
    if (!host) throw apiError(MSG_GRANT_MISSING, 'ACCOUNT_GRANT_MISSING', false);
    let text: unknown;
    try {
      text = await host.invoke('vault_load', { namespace: ACCOUNT_GRANT_VAULT });
    } catch (e) {
      // A locked or absent credential store may come back; the queue tries again later.
      throw apiError(hostText(e) || MSG_GRANT_UNREADABLE, 'ACCOUNT_GRANT_UNREADABLE', true);
    }
    const record = typeof text === 'string' ? parseJSON(text) : null;
    // A token kept for another student is never sent for this one.
    if (!isPlainObject(record) || record.version !== 1 || String(record.studentId) !== id
      || typeof record.offlineGrant !== 'string' || record.offlineGrant === '') {
      throw apiError(MSG_GRANT_MISSING, 'ACCOUNT_GRANT_MISSING', false);
    }
    known = { id, grant: record.offlineGrant };
    return record.offlineGrant;
  }

  async function signedInBody(): Promise<{ deviceId: string; offlineGrant: string; appVersion: string }> {
    const state = getState();
    if (!isSignedIn(state)) throw apiError(MSG_SIGNED_OUT, 'ACCOUNT_SIGNED_OUT', false);
    const grant = state.offlineGrant === VAULT_GRANT_MARKER ? await vaultGrant(String(state.student!.id)) : state.offlineGrant!;
    return { deviceId: await deviceId(), offlineGrant: grant, appVersion: LX_APP_VERSION };
  }

  return Object.freeze({
    getState,

    async loginWithPin({ studentName, pin }: { studentName?: unknown; pin?: unknown }): Promise<AccessResult> {
      const name = cleanStudentName(studentName);
      if ([...name].length < 2) throw apiError(MSG_NAME_REQUIRED, 'LOGIN_NAME_INVALID', false);
      const digits = pinDigits(pin);
      if (digits.length < 4) throw apiError(MSG_PIN_FORMAT, 'LOGIN_PIN_INVALID', false);
      const answer = await api('/v1/student/login', { studentName: name, pin: digits, deviceId: await deviceId(), appVersion: LX_APP_VERSION });
      const a = isPlainObject(answer) ? answer : {};
      const student = a.student;
      if (!isPlainObject(student) || student.id === undefined || student.id === null || student.id === ''
        || typeof a.offlineGrant !== 'string' || a.offlineGrant === '') {
        // An answer without a profile or token cannot sign anyone in; the old state stays.
        throw apiError('Öğrenci girişi yapılamadı.', 'LOGIN_ANSWER_INVALID', false);
      }
      const before = getState();
      const beforeId = isPlainObject(before.student) ? before.student.id : undefined;
      const newId = String(student.id);
      const previousLocalStudentId = beforeId !== undefined && beforeId !== null && beforeId !== '' && String(beforeId) !== newId ? String(beforeId) : null;
      const cloudProgress = isPlainObject(a.cloudProgress) ? a.cloudProgress as CloudProgress : null;
      // Under the host the vault keeps the token. Should the vault fail, the token is kept
      // in the clear rather than losing the sign-in; the next start moves it over.
      const host = bridge();
      known = null;
      const kept = host && await vaultKeeps(host, newId, a.offlineGrant) ? VAULT_GRANT_MARKER : a.offlineGrant;
      save({
        version: 1, student: student as StudentProfile, offlineGrant: kept, cloudProgress,
        previousLocalStudentId, loginMethod: 'pin', activatedAt: iso(),
      });
      return { student: student as StudentProfile, cloudProgress, previousLocalStudentId };
    },

    signOutStudent() {
      save(signedOutState());
      known = null;
      const host = bridge();
      if (host) {
        // The token does not outlive the sign-in. Writes run in order, so a sign-in that
        // follows still finds its own token.
        try {
          void Promise.resolve(host.invoke('vault_store', { namespace: ACCOUNT_GRANT_VAULT, payload: JSON.stringify({ version: 1 }) })).catch(() => {});
        } catch { /* nothing left to protect */ }
      }
    },

    rememberInitialTarget(studentId: unknown, targetWpm: unknown) {
      const state = getState();
      if (!isSignedIn(state) || String(state.student!.id) !== String(studentId)) return;
      if (typeof targetWpm !== 'number' || !Number.isInteger(targetWpm) || targetWpm < 1 || targetWpm > 2000) return;
      const current = state.student!.targetWpm;
      // A target saved on the service (also one an administrator set) always wins.
      if (current !== null && current !== undefined) { save(state); return; }
      save({ ...state, pendingInitialTargetWpm: targetWpm });
    },

    async syncProgress(sessions: unknown[] | null | undefined): Promise<SyncAnswer> {
      if (!Array.isArray(sessions) || sessions.length === 0) return { accepted: 0, created: 0, updated: 0, idempotencyKeys: [] };
      const body = await signedInBody();
      return (await api('/v1/student/sync', { ...body, sessions })) as SyncAnswer;
    },

    async homework(completion?: unknown): Promise<unknown> {
      const body: Record<string, unknown> = { ...(await signedInBody()) };
      delete body.appVersion;
      if (completion !== undefined && completion !== null) body.completion = completion;
      return api('/v1/student/homework', body);
    },

    migrateLocalStudentKeys(previousId: unknown, nextId: unknown) {
      const prev = previousId === undefined || previousId === null ? '' : String(previousId);
      const next = nextId === undefined || nextId === null ? '' : String(nextId);
      if (prev === '' || next === '' || prev === next) return;
      rekey(prev, next);
      const state = getState();
      if (state.previousLocalStudentId === prev) save({ ...state, previousLocalStudentId: null });
    },

    subscribe(listener: (state: AccountState) => void) {
      listeners.add(listener);
      return () => { listeners.delete(listener); };
    },

    async secureGrant(): Promise<boolean> {
      const host = bridge();
      if (!host) return false;
      const state = getState();
      if (!isSignedIn(state) || state.offlineGrant === VAULT_GRANT_MARKER) return false;
      const id = String(state.student!.id);
      const grant = state.offlineGrant!;
      // The clear token leaves local storage only once the vault holds it.
      if (!(await vaultKeeps(host, id, grant))) return false;
      const current = getState();
      if (!isSignedIn(current) || current.offlineGrant !== grant || String(current.student!.id) !== id) return false;
      return saveWith({ ...current, offlineGrant: VAULT_GRANT_MARKER }).written;
    },
  });
}
