// The upload queue: finished work waits here, durable on the device (and mirrored into
// the host's vault), until the results service confirms it. A logical key per reportable
// thing and an idempotency key per item make repeats harmless on both sides.
import type { HostBridge } from '../host/bridge';
import { isPlainObject, parseJSON, persistentStore, type GuardedStore, type SessionRecord } from '../store';
import { apiError, isApiError, type ApiError } from './api';
import { isSignedIn, type AccountState, type SyncAnswer } from './account';
import {
  buildBundle, buildTimeBundle, isTimeOnly, validTimeSlice, type BundleKind, type TimeSlice, type UploadBundle,
} from './bundle';
import { randomUuid } from './device';

export const PROGRESS_SYNC_KEY = 'lx_progress_sync_v1';
export const PROGRESS_SYNC_VAULT = 'progress-sync';
export const PROGRESS_SYNC_EVENT = 'lx-progress-sync-state';

export const QUEUE_LIMIT = 2000;
export const TIME_ONLY_LIMIT = QUEUE_LIMIT - 40;
export const SENT_LIMIT = 2000;
export const BATCH_SIZE = 20;
export const SYNC_INTERVAL_MS = 60000;

export const MSG_LOCAL_WRITE_FAILED = 'Çalışma kuyruğu yerel depolamaya yazılamadı; ana çalışma kaydı korunuyor.';
export const MSG_NO_RECEIPT = 'Sunucudan kayıt onayı alınamadı; sonuçlar cihazda korunuyor.';
export const MSG_NOT_SENT_YET = 'Çalışma sonuçları henüz gönderilemedi.';

export interface QueueItem {
  idempotencyKey: string;
  studentId: string;
  logicalKey: string;
  bundle: UploadBundle;
  attempts: number;
  nextAttemptAt: string | null;
  createdAt: string;
  updatedAt: string;
  lastError?: string;
}

export interface SentEntry { idempotencyKey: string; sentAt: string }

export interface QueueState {
  version: 1;
  queue: QueueItem[];
  sent: Record<string, SentEntry>;
  updatedAt: string;
  lastSyncedAt?: string;
  lastError?: string | null;
}

export interface SyncStatus {
  pending: number;
  failed: number;
  lastSyncedAt: string | null;
  lastError: string | null;
  syncing: boolean;
}

/** The day's study-time coverage, as the daily flow closes it. */
export interface DayCoverage { seconds: number; fromDayStart: boolean }

export interface SyncHooks {
  /** Closes the study-time coverage of a completed day; null when there is none. */
  closeDayCoverage(studentId: string, day: number): DayCoverage | null;
  /** Moves the study-time state from one student id to another. */
  rekeyStudyTime(previousId: string, nextId: string): void;
}

/** Daily-flow functions the queue calls; they do nothing until that part installs them. */
export const syncHooks: SyncHooks = {
  closeDayCoverage: () => null,
  rekeyStudyTime: () => {},
};

export interface SyncTimers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(h: unknown): void;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(h: unknown): void;
}

export interface SyncAccount {
  getState(): AccountState;
  syncProgress(sessions: unknown[]): Promise<SyncAnswer>;
}

export interface ProgressSyncOptions {
  store?: GuardedStore;
  bridge?: () => HostBridge | null;
  account: () => SyncAccount | null;
  online?: () => boolean;
  now?: () => number;
  uuid?: () => string;
  timers?: SyncTimers;
  emit?: (status: SyncStatus) => void;
  hooks?: SyncHooks;
}

export interface StudentLike { id?: unknown }

export interface LXProgressSyncApi {
  captureProgramDay(student: StudentLike | null | undefined, day: unknown, sessions: SessionRecord[] | null | undefined, expectedStepIds?: unknown): boolean;
  captureHistory(input: { student?: StudentLike | null; sessions?: SessionRecord[] | null; completedDays?: unknown }): void;
  captureFreeActivity(student: StudentLike | null | undefined, session: SessionRecord | null | undefined, sourceKey?: unknown): boolean;
  captureTimeSlice(slice: TimeSlice | null | undefined): boolean;
  /** `studyTime: false` when the caller moves the study time itself (the store's re-keying does). */
  migrateStudent(previousId: unknown, nextId: unknown, options?: { studyTime?: boolean }): void;
  syncNow(): Promise<SyncStatus>;
  scheduleSync(delay: number): void;
  getStatus(): SyncStatus;
  subscribe(listener: (status: SyncStatus) => void): () => void;
  /** Reads the vault copy back when local storage has lost the queue (host only). */
  restoreFromVault(): Promise<boolean>;
  /** Starts the load timer and the 60-second schedule. */
  start(): void;
  stop(): void;
}

const defaultTimers: SyncTimers = {
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (h) => globalThis.clearTimeout(h as ReturnType<typeof setTimeout>),
  setInterval: (fn, ms) => globalThis.setInterval(fn, ms),
  clearInterval: (h) => globalThis.clearInterval(h as ReturnType<typeof setInterval>),
};

function isItem(v: unknown): v is QueueItem {
  return isPlainObject(v) && typeof v.idempotencyKey === 'string' && v.idempotencyKey !== ''
    && typeof v.logicalKey === 'string' && v.logicalKey !== '' && isPlainObject(v.bundle)
    && (typeof v.studentId === 'string' || typeof v.studentId === 'number');
}

/** A stored value counts only with version 1, a queue list and a sent map. */
export function parseQueueState(value: unknown): QueueState | null {
  if (!isPlainObject(value) || value.version !== 1 || !Array.isArray(value.queue) || !isPlainObject(value.sent)) return null;
  const queue = value.queue.filter(isItem).map((i) => ({
    ...i,
    studentId: String(i.studentId),
    attempts: typeof i.attempts === 'number' && Number.isFinite(i.attempts) ? i.attempts : 0,
    nextAttemptAt: typeof i.nextAttemptAt === 'string' ? i.nextAttemptAt : null,
  }));
  const sent: Record<string, SentEntry> = {};
  for (const [k, e] of Object.entries(value.sent)) {
    if (isPlainObject(e) && typeof e.idempotencyKey === 'string') sent[k] = { idempotencyKey: e.idempotencyKey, sentAt: typeof e.sentAt === 'string' ? e.sentAt : '' };
  }
  const out: QueueState = { version: 1, queue, sent, updatedAt: typeof value.updatedAt === 'string' ? value.updatedAt : '' };
  if (typeof value.lastSyncedAt === 'string') out.lastSyncedAt = value.lastSyncedAt;
  if (typeof value.lastError === 'string' || value.lastError === null) out.lastError = value.lastError as string | null;
  return out;
}

/** min(15 min, 5 s × 2^min(8, attempts)): 10 s after the first failure, 15 min from the eighth. */
export function backoffMs(attempts: number): number {
  return Math.min(900000, 5000 * 2 ** Math.min(8, Math.max(0, attempts)));
}

function idText(v: unknown): string {
  if (typeof v === 'string') return v;
  if (typeof v === 'number' && Number.isFinite(v)) return String(v);
  return '';
}

function trimSent(sent: Record<string, SentEntry>): Record<string, SentEntry> {
  const entries = Object.entries(sent);
  if (entries.length <= SENT_LIMIT) return sent;
  entries.sort((a, b) => (a[1].sentAt < b[1].sentAt ? 1 : a[1].sentAt > b[1].sentAt ? -1 : 0));
  return Object.fromEntries(entries.slice(0, SENT_LIMIT));
}

const sameJSON = (a: unknown, b: unknown) => {
  try { return JSON.stringify(a) === JSON.stringify(b); } catch { return false; }
};

function excludedFromDay(r: SessionRecord): boolean {
  return r.cloudRestored === true || r.manual === true || r.manualOnly === true || !!r.homework
    || r.activityOrigin === 'manual' || r.activityOrigin === 'homework';
}

function dayListed(list: unknown, day: number): boolean {
  return Array.isArray(list) && list.some((d) => Number(d) === day);
}

export function isValidationError(e: unknown): boolean {
  return isApiError(e) && e.code.startsWith('SYNC_') && e.retryable === false;
}

/**
 * The vault copy with what was captured locally meanwhile: sent memory from both, and
 * local items added unless the vault already knows them as sent (a queued one keeps the
 * vault's idempotency key, which the service may have seen).
 */
export function mergeStates(vault: QueueState, local: QueueState): QueueState {
  const out: QueueState = { ...vault, queue: vault.queue.map((i) => ({ ...i })), sent: { ...vault.sent } };
  for (const [k, e] of Object.entries(local.sent)) {
    if (!out.sent[k] || out.sent[k].sentAt < e.sentAt) out.sent[k] = e;
  }
  out.queue = out.queue.filter((i) => !Object.prototype.hasOwnProperty.call(out.sent, i.logicalKey));
  for (const item of local.queue) {
    if (Object.prototype.hasOwnProperty.call(out.sent, item.logicalKey)) continue;
    const q = out.queue.find((i) => i.logicalKey === item.logicalKey);
    if (!q) { out.queue.push({ ...item }); continue; }
    if (!sameJSON(q.bundle, item.bundle)) {
      q.bundle = item.bundle;
      q.updatedAt = item.updatedAt;
      q.nextAttemptAt = null;
    }
  }
  out.sent = trimSent(out.sent);
  return out;
}

export function createProgressSync(opts: ProgressSyncOptions): LXProgressSyncApi {
  const store = opts.store ?? persistentStore;
  const bridge = opts.bridge ?? (() => null);
  const online = opts.online ?? (() => true);
  const now = opts.now ?? Date.now;
  const uuid = opts.uuid ?? (() => randomUuid() ?? `q-${now()}-${Math.random().toString(36).slice(2)}`);
  const timers = opts.timers ?? defaultTimers;
  const hooks = opts.hooks ?? syncHooks;
  const listeners = new Set<(s: SyncStatus) => void>();

  let timer: unknown = null;
  let interval: unknown = null;
  let running: Promise<SyncStatus> | null = null;
  let syncing = false;
  // Set when the last local write failed: the state in hand then differs from storage.
  let writeError: string | null = null;

  const iso = () => new Date(now()).toISOString();
  const emptyState = (): QueueState => ({ version: 1, queue: [], sent: {}, updatedAt: iso() });

  function readStored(): QueueState | null {
    try { return parseQueueState(parseJSON(store.get(PROGRESS_SYNC_KEY))); } catch { return null; }
  }
  const read = (): QueueState => readStored() ?? emptyState();
  const atLoad = { text: store.get(PROGRESS_SYNC_KEY), state: readStored() };

  function statusOf(state: QueueState): SyncStatus {
    return {
      pending: state.queue.length,
      failed: state.queue.filter((i) => i.attempts > 0).length,
      lastSyncedAt: state.lastSyncedAt ?? null,
      lastError: writeError ?? state.lastError ?? null,
      syncing,
    };
  }

  function announce(state: QueueState = read()): SyncStatus {
    const status = statusOf(state);
    try {
      // There is no visible status element; one left over from an older page stays hidden.
      const el = typeof document === 'undefined' ? null : document.getElementById('lx-save-status');
      if (el) el.hidden = true;
    } catch { /* no document */ }
    try { opts.emit?.(status); } catch { /* listeners report their own faults */ }
    for (const fn of [...listeners]) {
      try { fn(status); } catch { /* the same */ }
    }
    return status;
  }

  /** False when the local write failed: the state in hand is then not kept. */
  function save(state: QueueState): boolean {
    state.version = 1;
    state.updatedAt = iso();
    let text: string | null = null;
    try { text = JSON.stringify(state); } catch { text = null; }
    const ok = text !== null && store.set(PROGRESS_SYNC_KEY, text);
    if (ok) {
      writeError = null;
      const host = bridge();
      if (host) {
        try {
          void Promise.resolve(host.invoke('vault_store', { namespace: PROGRESS_SYNC_VAULT, payload: text })).catch(() => {});
        } catch { /* the vault is a second copy; its failure is not the student's */ }
      }
    } else {
      writeError = MSG_LOCAL_WRITE_FAILED;
    }
    announce(state);
    return ok;
  }

  function scheduleSync(delay: number): void {
    if (timer !== null) timers.clearTimeout(timer);
    timer = timers.setTimeout(() => { timer = null; void api.syncNow(); }, Math.max(0, delay));
  }

  function enqueue(studentId: string, logicalKey: string, bundle: UploadBundle, idempotencyKey?: string): boolean {
    if (!studentId || !logicalKey || !Array.isArray(bundle?.activities) || bundle.activities.length === 0) return false;
    const state = read();
    if (Object.prototype.hasOwnProperty.call(state.sent, logicalKey)) return false;
    const queued = state.queue.find((i) => i.logicalKey === logicalKey);
    if (queued) {
      if (sameJSON(queued.bundle, bundle)) return false;
      // Same thing, newer content: it keeps its idempotency key and its attempts.
      queued.bundle = bundle;
      queued.studentId = studentId;
      queued.updatedAt = iso();
      queued.nextAttemptAt = null;
    } else {
      if (state.queue.length >= QUEUE_LIMIT) return false;
      if (isTimeOnly(bundle) && state.queue.length >= TIME_ONLY_LIMIT) return false;
      const at = iso();
      state.queue.push({
        idempotencyKey: idempotencyKey || uuid(), studentId, logicalKey, bundle,
        attempts: 0, nextAttemptAt: null, createdAt: at, updatedAt: at,
      });
    }
    // A capture the store could not keep is not queued: the caller must not count on it.
    const kept = save(state);
    scheduleSync(300);
    return kept;
  }

  function dayKey(studentId: string, kind: BundleKind, day: number): string {
    return `${studentId}:${kind}:day:${day}`;
  }

  function captureProgramDay(student: StudentLike | null | undefined, day: unknown, sessions: SessionRecord[] | null | undefined, expectedStepIds?: unknown): boolean {
    const sid = idText(student?.id);
    const dayNo = Number(day);
    const list = Array.isArray(sessions) ? sessions : [];
    const records = list.filter((r) => isPlainObject(r) && r.dailyDay !== null && r.dailyDay !== undefined && Number(r.dailyDay) === dayNo
      && typeof r.dailyStepId === 'string' && r.dailyStepId !== '' && !excludedFromDay(r));
    if (!sid || records.length === 0 || !Number.isFinite(dayNo)) return false;
    const acc = opts.account()?.getState();
    if (acc && isPlainObject(acc.student) && idText(acc.student.id) === sid && isPlainObject(acc.cloudProgress)
      && (dayListed(acc.cloudProgress.completedMainDays, dayNo) || dayListed(acc.cloudProgress.completedMaintenanceDays, dayNo))) {
      return false;
    }
    const kind: BundleKind = dayNo <= 30 ? 'main_30' : 'maintenance';
    const bundle = buildBundle(kind, dayNo, records, now);
    const key = dayKey(sid, kind, bundle.programDay);
    const queued = read().queue.find((i) => i.logicalKey === key);
    const given = Array.isArray(expectedStepIds) ? [...new Set(expectedStepIds)] : [];
    let expected: unknown[] = given;
    if (expected.length === 0) {
      const proof = queued?.bundle?.summaryPayload?.completionProof;
      if (isPlainObject(proof) && Array.isArray(proof.expectedStepIds)) expected = [...proof.expectedStepIds];
    }
    const stepIds = new Set(records.map((r) => r.dailyStepId));
    if (expected.length > 1 && expected.every((id) => typeof id === 'string' && stepIds.has(id))) {
      bundle.summaryPayload.completionProof = { version: 'local_steps_v1', source: 'local_completion', expectedStepIds: expected };
    }
    let coverage: DayCoverage | null = null;
    try { coverage = hooks.closeDayCoverage(sid, dayNo); } catch { coverage = null; }
    if (coverage && typeof coverage.seconds === 'number' && Number.isFinite(coverage.seconds)) {
      bundle.summaryPayload.timeTrackingVersion = 'foreground_v1';
      bundle.summaryPayload.timeTrackingComplete = coverage.fromDayStart === true;
      bundle.summaryPayload.timeTrackingExpectedSeconds = Math.round(coverage.seconds);
    } else if (queued && queued.bundle?.summaryPayload?.timeTrackingVersion !== undefined) {
      // A later hand-over of the same day has no coverage to close any more: keep what the
      // first capture measured rather than replacing it with less.
      for (const f of ['timeTrackingVersion', 'timeTrackingComplete', 'timeTrackingExpectedSeconds']) {
        if (queued.bundle.summaryPayload[f] !== undefined) bundle.summaryPayload[f] = queued.bundle.summaryPayload[f];
      }
    }
    return enqueue(sid, key, bundle);
  }

  function captureFreeActivity(student: StudentLike | null | undefined, session: SessionRecord | null | undefined, sourceKey?: unknown): boolean {
    const sid = idText(student?.id);
    if (!sid || !isPlainObject(session)) return false;
    const identity = idText(sourceKey) || idText(session.syncEventId) || idText(session.savedAtIso) || uuid();
    const day = Number(session.dailyDay);
    const bundle = buildBundle('free_activity', Number.isFinite(day) && session.dailyDay !== null ? day : 1, [session], now);
    return enqueue(sid, `${sid}:free:${identity}`, bundle);
  }

  function captureTimeSlice(slice: TimeSlice | null | undefined): boolean {
    if (!validTimeSlice(slice)) return false;
    const s = slice as TimeSlice;
    const sid = idText(s.studentId);
    const key = `${sid}:time:${idText(s.id)}`;
    enqueue(sid, key, buildTimeBundle(s, now), idText(s.id));
    const state = read();
    return Object.prototype.hasOwnProperty.call(state.sent, key) || state.queue.some((i) => i.logicalKey === key);
  }

  function captureHistory({ student, sessions, completedDays }: { student?: StudentLike | null; sessions?: SessionRecord[] | null; completedDays?: unknown }): void {
    const list = Array.isArray(sessions) ? sessions : [];
    const days = [...new Set((Array.isArray(completedDays) ? completedDays : []).map(Number).filter(Number.isFinite))].sort((a, b) => a - b);
    // This runs every minute over the whole history: what the service already holds is
    // passed over before any bundle is built.
    const sid = idText(student?.id);
    const sent = read().sent;
    const known = (key: string) => Object.prototype.hasOwnProperty.call(sent, key);
    for (const d of days) {
      if (Number.isInteger(d) && d >= 1 && known(dayKey(sid, d <= 30 ? 'main_30' : 'maintenance', d))) continue;
      try { captureProgramDay(student, d, list); } catch { /* one damaged day must not hold back the rest */ }
    }
    list.forEach((r, i) => {
      if (!isPlainObject(r) || r.cloudRestored === true || (typeof r.dailyStepId === 'string' && r.dailyStepId !== '')) return;
      const baseline = r.module === 'Manuel Ölçüm' || r.module === 'Manuel Olcum' || r.baselineMeasurement === true;
      if (!baseline) return;
      const when = idText(r.savedAtIso) || idText(r.date) || 'legacy';
      const identity = idText(r.syncEventId) || `${i}:${when}`;
      if (known(`${sid}:free:${identity}`)) return;
      try { captureFreeActivity(student, r, identity); } catch { /* the same */ }
    });
  }

  function moveStudent(previousId: unknown, nextId: unknown): boolean {
    const prev = idText(previousId);
    const next = idText(nextId);
    if (!prev || !next || prev === next) return false;
    const state = read();
    const from = `${prev}:`;
    const to = `${next}:`;
    // Only keys that begin with the old student: another id may end in the same characters.
    const move = (k: string) => (k.startsWith(from) ? to + k.slice(from.length) : k);
    for (const item of state.queue) {
      if (item.studentId !== prev) continue;
      item.studentId = next;
      item.logicalKey = move(item.logicalKey);
    }
    const sent: Record<string, SentEntry> = {};
    for (const [k, e] of Object.entries(state.sent)) {
      const nk = move(k);
      const have = sent[nk];
      if (!have || have.sentAt < e.sentAt) sent[nk] = e;
    }
    state.sent = trimSent(sent);
    save(state);
    return true;
  }

  function commit(items: QueueItem[], answer: SyncAnswer): void {
    if (!isPlainObject(answer) || !Array.isArray(answer.idempotencyKeys)) throw apiError(MSG_NO_RECEIPT, 'RECEIPT_MISSING', true);
    const accepted = new Set(answer.idempotencyKeys.filter((k): k is string => typeof k === 'string'));
    const sentAt = typeof answer.serverReceivedAt === 'string' && answer.serverReceivedAt !== '' ? answer.serverReceivedAt : iso();
    const state = read();
    for (const item of items) {
      if (!accepted.has(item.idempotencyKey)) continue;
      const at = state.queue.findIndex((q) => q.idempotencyKey === item.idempotencyKey);
      const queued = at >= 0 ? state.queue[at] : null;
      // Updated while the request ran: stays queued and goes again under the same key.
      if (queued && !sameJSON(queued.bundle, item.bundle)) continue;
      state.sent[queued ? queued.logicalKey : item.logicalKey] = { idempotencyKey: item.idempotencyKey, sentAt };
      if (at >= 0) state.queue.splice(at, 1);
    }
    state.sent = trimSent(state.sent);
    state.lastSyncedAt = sentAt;
    state.lastError = state.queue.find((i) => i.attempts > 0 && i.lastError)?.lastError ?? null;
    save(state);
  }

  function fail(items: QueueItem[], e: unknown): void {
    const err: Partial<ApiError> = isPlainObject(e) ? e as Partial<ApiError> : {};
    const code = typeof err.code === 'string' && err.code !== '' ? err.code : '';
    const message = typeof err.message === 'string' && err.message !== '' ? err.message : '';
    const state = read();
    for (const item of items) {
      const queued = state.queue.find((q) => q.idempotencyKey === item.idempotencyKey);
      if (!queued) continue;
      queued.attempts += 1;
      queued.lastError = code || message || 'SYNC_FAILED';
      queued.nextAttemptAt = new Date(now() + backoffMs(queued.attempts)).toISOString();
    }
    state.lastError = message || MSG_NOT_SENT_YET;
    save(state);
  }

  async function send(account: SyncAccount, items: QueueItem[]): Promise<void> {
    const answer = await account.syncProgress(items.map((i) => ({ idempotencyKey: i.idempotencyKey, ...i.bundle })));
    commit(items, answer);
  }

  /** What a pass would send now, or null when it has nothing to do (decided at once). */
  function planPass(): { account: SyncAccount; items: QueueItem[] } | null {
    const account = opts.account();
    let state: AccountState | null = null;
    try { state = account ? account.getState() : null; } catch { state = null; }
    if (!account || !isSignedIn(state) || !online()) return null;
    const sid = idText(state!.student!.id);
    const t = now();
    const due = read().queue.filter((i) => i.studentId === sid && (i.nextAttemptAt === null || !(Date.parse(i.nextAttemptAt) > t)));
    const items = [...due.filter((i) => !isTimeOnly(i.bundle)), ...due.filter((i) => isTimeOnly(i.bundle))].slice(0, BATCH_SIZE);
    return items.length > 0 ? { account, items } : null;
  }

  async function pass({ account, items }: { account: SyncAccount; items: QueueItem[] }): Promise<SyncStatus> {
    syncing = true;
    announce();
    try {
      await send(account, items);
    } catch (e) {
      if (items.length > 1 && isValidationError(e)) {
        // One bundle the service refuses must not hold back the others.
        for (const item of items) {
          try { await send(account, [item]); } catch (e2) { fail([item], e2); }
        }
      } else {
        fail(items, e);
      }
    } finally {
      syncing = false;
    }
    return announce();
  }

  const api: LXProgressSyncApi = {
    captureProgramDay, captureHistory, captureFreeActivity, captureTimeSlice,
    migrateStudent(previousId, nextId, { studyTime = true } = {}) {
      if (!moveStudent(previousId, nextId)) return;
      if (studyTime) {
        try { hooks.rekeyStudyTime(idText(previousId), idText(nextId)); } catch { /* study time has its own guard */ }
      }
      scheduleSync(100);
    },
    syncNow() {
      if (running) return running;
      let plan: ReturnType<typeof planPass> = null;
      try { plan = planPass(); } catch { plan = null; }
      if (!plan) return Promise.resolve(statusOf(read()));
      const p = pass(plan).catch(() => statusOf(read())).finally(() => { if (running === p) running = null; });
      running = p;
      return p;
    },
    scheduleSync,
    getStatus: () => statusOf(read()),
    subscribe(listener) { listeners.add(listener); return () => { listeners.delete(listener); }; },

    async restoreFromVault() {
      const host = bridge();
      if (!host) return false;
      try {
        const text = await host.invoke('vault_load', { namespace: PROGRESS_SYNC_VAULT });
        if (typeof text !== 'string') return false;
        const saved = parseQueueState(parseJSON(text));
        if (!saved) return false;
        // Judged against the local state as it was at load: a capture that landed while the
        // vault was being read must not make a lost queue look present.
        const local = atLoad.state;
        const lost = !local || (local.queue.length === 0 && Object.keys(local.sent).length === 0);
        const newer = !!local && Date.parse(saved.updatedAt) > Date.parse(local.updatedAt);
        if (!lost && !newer) return false;
        if (store.get(PROGRESS_SYNC_KEY) === atLoad.text) {
          if (!store.set(PROGRESS_SYNC_KEY, text)) return false;
          announce(saved);
        } else {
          save(mergeStates(saved, readStored() ?? emptyState()));
        }
        if (online()) void api.syncNow();
        return true;
      } catch { return false; }
    },

    start() {
      scheduleSync(1200);
      if (interval === null) interval = timers.setInterval(() => scheduleSync(0), SYNC_INTERVAL_MS);
    },
    stop() {
      if (timer !== null) timers.clearTimeout(timer);
      if (interval !== null) timers.clearInterval(interval);
      timer = null;
      interval = null;
    },
  };

  return api;
}
