// The two string key-value stores of the interface layer. Every access is guarded:
// storage can be missing, full, disabled by the user or throw on mere property access,
// and none of that may break a screen. A failed read gives null, a failed write is dropped.

export interface GuardedStore {
  /** The stored text, or null when absent or unreadable. */
  get(key: string): string | null;
  /** Stores the text; false when the write failed (the failure is otherwise silent). */
  set(key: string, value: string): boolean;
  /** Removes the key; false when the removal failed. */
  remove(key: string): boolean;
  /** Every key currently stored (empty when the store cannot be listed). */
  keys(): string[];
}

type Backend = () => Storage | null | undefined;

export function createGuardedStore(backend: Backend): GuardedStore {
  function storage(): Storage | null {
    try { return backend() ?? null; } catch { return null; }
  }
  return {
    get(key) {
      try {
        const v = storage()?.getItem(key);
        return typeof v === 'string' ? v : null;
      } catch { return null; }
    },
    set(key, value) {
      try {
        const s = storage();
        if (!s) return false;
        s.setItem(key, value);
        return true;
      } catch { return false; }
    },
    remove(key) {
      try {
        const s = storage();
        if (!s) return false;
        s.removeItem(key);
        return true;
      } catch { return false; }
    },
    keys() {
      try {
        const s = storage();
        if (!s) return [];
        const out: string[] = [];
        for (let i = 0; i < s.length; i += 1) {
          const k = s.key(i);
          if (typeof k === 'string') out.push(k);
        }
        return out;
      } catch { return []; }
    },
  };
}

/** Kept across restarts. */
export const persistentStore: GuardedStore = createGuardedStore(() => globalThis.localStorage);
/** Lives until the window closes: route values and a few screen choices. */
export const sessionStore: GuardedStore = createGuardedStore(() => globalThis.sessionStorage);

/** Parses stored JSON text; null for absent or malformed text. */
export function parseJSON(text: string | null | undefined): unknown {
  if (typeof text !== 'string' || text === '') return null;
  try { return JSON.parse(text) as unknown; } catch { return null; }
}

/**
 * Reads a JSON value through a shape check. Anything absent, malformed or of the wrong
 * shape gives the fallback; the stored text itself is never touched by a read.
 */
export function readJSON<T>(key: string, accept: (value: unknown) => T | null, fallback: () => T, store: GuardedStore = persistentStore): T {
  const raw = parseJSON(store.get(key));
  if (raw === null) return fallback();
  try {
    const v = accept(raw);
    return v === null ? fallback() : v;
  } catch { return fallback(); }
}

/** Writes a value as JSON text; false when it could not be serialised or stored. */
export function writeJSON(key: string, value: unknown, store: GuardedStore = persistentStore): boolean {
  let text: string;
  try { text = JSON.stringify(value); } catch { return false; }
  if (typeof text !== 'string') return false;
  return store.set(key, text);
}

export interface StoredValue { value: string }

export interface RecordStore {
  get(key: string): Promise<StoredValue | undefined>;
  set(key: string, value: string): Promise<void>;
  del(key: string): Promise<void>;
}

export function createRecordStore(store: GuardedStore): RecordStore {
  return {
    async get(key) {
      try {
        const v = store.get(key);
        return typeof v === 'string' && v !== '' ? { value: v } : undefined;
      } catch { return undefined; }
    },
    async set(key, value) {
      try { store.set(key, String(value)); } catch { /* dropped */ }
    },
    async del(key) {
      try { store.remove(key); } catch { /* dropped */ }
    },
  };
}

/** The record facade the shell uses for the roster, all-data map and custom texts. */
export const Store: RecordStore = createRecordStore(persistentStore);
