// Test fixtures of the sync folder: a hand-driven clock, a memory store, a vault and a
// results service that keeps bundles by idempotency key the way the real one does.
import { createGuardedStore, type GuardedStore, type SessionRecord } from '../store';
import { apiError, MSG_CONNECTION_UNAVAILABLE } from './api';
import type { AccountState, SyncAnswer } from './account';
import type { SyncTimers } from './progressSync';

export interface ManualClock extends SyncTimers {
  now(): number;
  /** Moves time on, running every timer that falls due, in order. */
  advance(ms: number): void;
  pending(): number;
}

export function manualClock(start = Date.UTC(2026, 4, 2, 8, 0, 0)): ManualClock {
  let t = start;
  let seq = 0;
  const timers = new Map<number, { at: number; fn: () => void; every: number | null }>();
  const add = (fn: () => void, ms: number, every: number | null) => {
    seq += 1;
    timers.set(seq, { at: t + Math.max(0, ms), fn, every });
    return seq;
  };
  return {
    now: () => t,
    setTimeout: (fn, ms) => add(fn, ms, null),
    clearTimeout: (h) => { timers.delete(h as number); },
    setInterval: (fn, ms) => add(fn, ms, ms),
    clearInterval: (h) => { timers.delete(h as number); },
    advance(ms) {
      const end = t + ms;
      for (;;) {
        let next: [number, { at: number; fn: () => void; every: number | null }] | null = null;
        for (const e of timers) if (e[1].at <= end && (!next || e[1].at < next[1].at || (e[1].at === next[1].at && e[0] < next[0]))) next = e;
        if (!next) break;
        const [id, timer] = next;
        t = Math.max(t, timer.at);
        if (timer.every === null) timers.delete(id);
        else timer.at += timer.every;
        timer.fn();
      }
      t = end;
    },
    pending: () => timers.size,
  };
}

export interface MemoryStore extends GuardedStore {
  data: Map<string, string>;
  /** While true every write fails (a full or disabled store). */
  failWrites: boolean;
}

export function memoryStore(): MemoryStore {
  const data = new Map<string, string>();
  const out = {} as MemoryStore;
  const backend = {
    getItem: (k: string) => data.get(k) ?? null,
    setItem: (k: string, v: string) => {
      if (out.failWrites) throw new DOMException('full', 'QuotaExceededError');
      data.set(k, v);
    },
    removeItem: (k: string) => { data.delete(k); },
    key: (i: number) => [...data.keys()][i] ?? null,
    get length() { return data.size; },
    clear: () => data.clear(),
  } as Storage;
  return Object.assign(out, createGuardedStore(() => backend), { data, failWrites: false });
}

/** The host's vault for one namespace: writes land in order, reads see the last one. */
export function memoryVault() {
  const records = new Map<string, string>();
  const calls: string[] = [];
  return {
    records,
    calls,
    bridge: {
      invoke: async (command: string, args?: Record<string, unknown>) => {
        calls.push(command);
        const ns = String(args?.namespace);
        if (command === 'vault_store') { records.set(ns, String(args?.payload)); return null; }
        if (command === 'vault_load') return records.get(ns) ?? null;
        throw 'Bilinmeyen komut.';
      },
    },
  };
}

export type ServiceMode =
  | { kind: 'ok' }
  | { kind: 'some'; keep: (key: string) => boolean }
  | { kind: 'down' }
  | { kind: 'timeout' }
  | { kind: 'reject'; key: string }
  | { kind: 'noReceipt' };

/**
 * Keeps bundles by idempotency key: a repeated key stores nothing new (a changed body is
 * updated in place). A time-out stores the batch and loses the answer, as a slow network
 * can. A refused bundle fails the whole request with a not-retryable SYNC_ error.
 */
export function fakeService(now: () => number) {
  const stored = new Map<string, unknown>();
  const requests: string[][] = [];
  let mode: ServiceMode = { kind: 'ok' };
  const refused = new Set<string>();

  function store(sessions: Array<Record<string, unknown>>): string[] {
    const keys: string[] = [];
    for (const s of sessions) {
      const key = String(s.idempotencyKey);
      stored.set(key, s);
      if (!keys.includes(key)) keys.push(key);
    }
    return keys;
  }

  return {
    stored,
    requests,
    refused,
    setMode(m: ServiceMode) { mode = m; },
    async sync(sessions: Array<Record<string, unknown>>): Promise<SyncAnswer> {
      requests.push(sessions.map((s) => String(s.idempotencyKey)));
      const bad = sessions.find((s) => refused.has(String(s.idempotencyKey)) || (mode.kind === 'reject' && s.idempotencyKey === mode.key));
      if (bad) throw apiError('1. çalışma kaydı kabul edilmedi.', 'SYNC_BUNDLE_INVALID', false);
      switch (mode.kind) {
        case 'down': throw apiError(MSG_CONNECTION_UNAVAILABLE, 'CONNECTION_UNAVAILABLE', true);
        case 'timeout': store(sessions); throw apiError(MSG_CONNECTION_UNAVAILABLE, 'CONNECTION_UNAVAILABLE', true);
        case 'noReceipt': store(sessions); return { accepted: sessions.length };
        case 'some': {
          const chosen = sessions.filter((s) => (mode as { keep: (k: string) => boolean }).keep(String(s.idempotencyKey)));
          const keys = store(chosen);
          return { accepted: keys.length, created: keys.length, updated: 0, idempotencyKeys: keys, serverReceivedAt: new Date(now()).toISOString() };
        }
        default: {
          const keys = store(sessions);
          return { accepted: keys.length, created: keys.length, updated: 0, idempotencyKeys: keys, serverReceivedAt: new Date(now()).toISOString() };
        }
      }
    },
  };
}

export function signedInState(id = 'stu_1', cloudProgress: Record<string, unknown> | null = null): AccountState {
  return { version: 1, student: { id, fullName: 'Ayşe Işık', gradeBand: '6-7', gradeLevel: 6 }, offlineGrant: 'tok', cloudProgress, loginMethod: 'pin' };
}

/** A finished programme step of day `day`. */
export function stepRecord(day: number, step: string, at: number, extra: Partial<SessionRecord> = {}): SessionRecord {
  return {
    id: at, date: '02.05.2026', module: 'Blok Dorad', title: 'Leylekler', grade: '6-7', wpm: 150, comp: 80, seconds: 60,
    studentId: 'stu_1', dailyDay: day, dailyStepId: step, activityOrigin: 'program', savedAtIso: new Date(at).toISOString(),
    syncEventId: `ev-${day}-${step}`, ...extra,
  };
}
