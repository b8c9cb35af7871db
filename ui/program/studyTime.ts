// Foreground study time: time spent in exercises while the window has focus and the
// student is at work, cut into slices of at most 300 seconds for the upload queue, and
// per programme day the coverage that tells whether the day was timed from its start.
import { isPlainObject, parseJSON, persistentStore, type GuardedStore } from '../store';

export const STUDY_TIME_KEY = 'lx_study_time_v1';
export const TICK_MS = 5000;
export const IDLE_MS = 90000;
export const MAX_GAP_MS = 15000;
export const SLICE_MAX_SECONDS = 300;
export const SLICE_DRAIN_SECONDS = 30;
const UNTIMED_KEYS: ReadonlySet<string> = new Set(['home', 'daily', 'homework', 'stats', 'manualbase']);

export type SourceKind = 'manual' | 'program' | 'program_repeat' | 'homework';

export interface TimeSlice {
  studentId: string;
  mod: string;
  programDay: number;
  sourceKind: SourceKind | string;
  id: string;
  startedAt: string;
  completedAt: string;
  seconds: number;
}

export interface DayCoverage { fromStart: boolean; startedAt: string; seconds: number }

export interface StudyTimeState {
  version: 1;
  draft: TimeSlice | null;
  coverage: Record<string, DayCoverage>;
}

interface Interval { studentId: string; mod: string; programDay: number; sourceKind: string }

export interface StudyTimeEnv {
  now(): number;
  store: GuardedStore;
  /** Hands a slice to the upload queue; false (or throwing, or no queue) keeps it here. */
  handOver(slice: TimeSlice): boolean;
  focused(): boolean;
  visible(): boolean;
  /** The open exercise is in a phase that runs without input (a moving eye target, a paced text). */
  passive(): boolean;
  uuid(): string;
}

const emptyState = (): StudyTimeState => ({ version: 1, draft: null, coverage: {} });
const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const str = (v: unknown): v is string => typeof v === 'string' && v !== '';

function parseSlice(v: unknown): TimeSlice | null {
  if (!isPlainObject(v) || !str(v.studentId) || !str(v.id) || num(v.seconds) === null) return null;
  return {
    studentId: v.studentId, mod: typeof v.mod === 'string' ? v.mod : '', programDay: num(v.programDay) ?? 1,
    sourceKind: typeof v.sourceKind === 'string' ? v.sourceKind : 'manual', id: v.id,
    startedAt: typeof v.startedAt === 'string' ? v.startedAt : '', completedAt: typeof v.completedAt === 'string' ? v.completedAt : '',
    seconds: num(v.seconds)!,
  };
}

export function parseStudyTime(text: string | null): StudyTimeState {
  const v = parseJSON(text);
  if (!isPlainObject(v) || v.version !== 1) return emptyState();
  const coverage: Record<string, DayCoverage> = {};
  if (isPlainObject(v.coverage)) {
    for (const [k, c] of Object.entries(v.coverage)) {
      if (isPlainObject(c) && num(c.seconds) !== null) {
        coverage[k] = { fromStart: c.fromStart === true, startedAt: typeof c.startedAt === 'string' ? c.startedAt : '', seconds: num(c.seconds)! };
      }
    }
  }
  return { version: 1, draft: parseSlice(v.draft), coverage };
}

export const coverageKey = (studentId: string, day: number) => `${studentId}:${day}`;

export interface StudyTime {
  enter(studentId: string, mod: string, programDay?: number, sourceKind?: SourceKind | string, programWorkExists?: boolean): () => void;
  /** Counts the time up to now, if it counts. */
  flush(): void;
  /** Hands the open slice to the upload queue. */
  drain(): void;
  completeProgramDay(studentId: string, day: number): DayCoverage | null;
  migrateStudent(oldId: string, newId: string): void;
  /** Marks input by the student (pointer, key, touch, wheel). */
  activity(): void;
  /** The window is closing: count what is left and end the interval. */
  close(): void;
  state(): StudyTimeState;
}

export function createStudyTime(env: StudyTimeEnv): StudyTime {
  let current: Interval | null = null;
  let lastTick = env.now();
  let lastInput = env.now();

  const read = () => parseStudyTime(env.store.get(STUDY_TIME_KEY));
  const write = (s: StudyTimeState): boolean => {
    try { return env.store.set(STUDY_TIME_KEY, JSON.stringify(s)); } catch { return false; }
  };

  function give(slice: TimeSlice): boolean {
    try { return env.handOver(slice) === true; } catch { return false; }
  }

  /** Drains the draft in the given state; true when nothing is left open. */
  function drainIn(s: StudyTimeState): boolean {
    if (!s.draft) return true;
    if (s.draft.seconds < 1 || give(s.draft)) { s.draft = null; return true; }
    return false;
  }

  function markIncomplete(s: StudyTimeState): void {
    if (current?.sourceKind !== 'program') return;
    const c = s.coverage[coverageKey(current.studentId, current.programDay)];
    if (c) c.fromStart = false;
  }

  function count(seconds: number, at: number): void {
    if (!current) return;
    const s = read();
    const iso = new Date(at).toISOString();
    const d = s.draft;
    const belongs = d && d.studentId === current.studentId && d.mod === current.mod && d.sourceKind === current.sourceKind && d.programDay === current.programDay;
    if (d && (!belongs || d.seconds + seconds > SLICE_MAX_SECONDS)) {
      if (!drainIn(s)) {
        // The slice cannot be closed: this time is not counted and the day is not fully timed.
        markIncomplete(s);
        write(s);
        return;
      }
    }
    if (!s.draft) {
      s.draft = { ...current, id: env.uuid(), startedAt: new Date(at - seconds * 1000).toISOString(), completedAt: iso, seconds: 0 };
    }
    s.draft.seconds = Math.round((s.draft.seconds + seconds) * 1000) / 1000;
    s.draft.completedAt = iso;
    if (current.sourceKind === 'program') {
      const key = coverageKey(current.studentId, current.programDay);
      const c = s.coverage[key] ?? { fromStart: false, startedAt: iso, seconds: 0 };
      c.seconds = Math.round((c.seconds + seconds) * 1000) / 1000;
      s.coverage[key] = c;
    }
    if (s.draft.seconds >= SLICE_DRAIN_SECONDS) drainIn(s);
    if (!write(s)) {
      // Nothing could be kept: the day's coverage is no longer complete either.
      const again = read();
      markIncomplete(again);
      write(again);
    }
  }

  function tick(): void {
    const at = env.now();
    const gap = at - lastTick;
    lastTick = at;
    if (!current || gap <= 0 || gap > MAX_GAP_MS) return;
    let counts = false;
    try { counts = env.focused() && env.visible() && (at - lastInput <= IDLE_MS || env.passive()); } catch { counts = false; }
    if (counts) count(gap / 1000, at);
  }

  function drain(): void {
    const s = read();
    if (!s.draft) return;
    if (drainIn(s)) write(s);
  }

  const api: StudyTime = {
    enter(studentId, mod, programDay = 1, sourceKind = 'manual', programWorkExists = false) {
      if (!str(studentId) || UNTIMED_KEYS.has(mod)) return () => {};
      api.flush();
      drain();
      const day = num(programDay) !== null && programDay >= 1 ? Math.trunc(programDay) : 1;
      const interval: Interval = { studentId, mod, programDay: day, sourceKind };
      current = interval;
      lastTick = env.now();
      if (sourceKind === 'program') {
        const s = read();
        const key = coverageKey(studentId, day);
        if (!s.coverage[key]) {
          s.coverage[key] = { fromStart: !programWorkExists, startedAt: new Date(env.now()).toISOString(), seconds: 0 };
          write(s);
        }
      }
      return () => {
        if (current !== interval) return;
        api.flush();
        current = null;
      };
    },
    flush() { tick(); },
    drain,
    completeProgramDay(studentId, day) {
      if (current && current.sourceKind === 'program' && current.studentId === studentId && current.programDay === day) {
        api.flush();
        current = null;
      }
      const c = read().coverage[coverageKey(studentId, day)];
      return c ? { ...c } : null;
    },
    migrateStudent(oldId, newId) {
      if (!str(oldId) || !str(newId) || oldId === newId) return;
      const s = read();
      if (s.draft && s.draft.studentId === oldId) s.draft.studentId = newId;
      for (const [key, c] of Object.entries(s.coverage)) {
        if (!key.startsWith(`${oldId}:`)) continue;
        const target = `${newId}:${key.slice(oldId.length + 1)}`;
        const existing = s.coverage[target];
        s.coverage[target] = existing
          ? { fromStart: false, startedAt: [existing.startedAt, c.startedAt].filter(Boolean).sort()[0] ?? '', seconds: existing.seconds + c.seconds }
          : c;
        delete s.coverage[key];
      }
      write(s);
      if (current && current.studentId === oldId) current = { ...current, studentId: newId };
    },
    activity() { lastInput = env.now(); },
    close() { api.flush(); current = null; },
    state: read,
  };
  return api;
}

// ---------------------------------------------------------------- the window's instance

interface QueueView { captureTimeSlice?: (slice: TimeSlice) => unknown }

const PASSIVE: Readonly<Record<string, readonly string[]>> = {
  eye: ['running', 'preview'],
  column: ['running'],
  regress: ['running'],
  changedetect: ['running'],
  motiondual: ['running', 'memory', 'rule', 'play'],
  free: ['reading', 'read', 'running'],
  transfer: ['reading', 'read', 'running'],
  assess: ['reading', 'read'],
  compspeed: ['reading', 'read'],
  linescan: ['running'],
  wordhunt: ['hunt'],
  rsvp: ['running', 'reading', 'read'],
  fixation: ['running', 'reading', 'read'],
};

/** The open exercise's phase as the activity frame marks it. */
export function passiveFromDocument(doc: Document | undefined = globalThis.document): boolean {
  try {
    const el = doc?.querySelector('.lx-activity[data-lx-module]');
    const mod = el?.getAttribute('data-lx-module') ?? '';
    const phase = el?.getAttribute('data-lx-phase') ?? '';
    return (PASSIVE[mod] ?? []).includes(phase);
  } catch { return false; }
}

function windowUuid(): string {
  try {
    const c = (globalThis as { crypto?: { randomUUID?: () => string } }).crypto;
    if (typeof c?.randomUUID === 'function') return c.randomUUID();
  } catch { /* fall through */ }
  return `time-${Date.now()}-${Math.random().toString(36).slice(2, 10)}`;
}

export function windowStudyTimeEnv(win: Window = window, store: GuardedStore = persistentStore): StudyTimeEnv {
  return {
    now: () => Date.now(),
    store,
    handOver(slice) {
      const q = (win as unknown as { LXProgressSync?: QueueView }).LXProgressSync;
      return typeof q?.captureTimeSlice === 'function' ? q.captureTimeSlice(slice) === true : false;
    },
    focused: () => { try { return win.document.hasFocus(); } catch { return false; } },
    visible: () => { try { return win.document.visibilityState !== 'hidden'; } catch { return true; } },
    passive: () => passiveFromDocument(win.document),
    uuid: windowUuid,
  };
}

/** Starts the window's study time: the 5 s tick and the focus, online and account notifications. */
export function installStudyTime(win: Window = window, env: StudyTimeEnv = windowStudyTimeEnv(win)): StudyTime {
  const st = createStudyTime(env);
  const input = () => st.activity();
  for (const type of ['pointerdown', 'pointermove', 'keydown', 'touchstart', 'wheel']) win.addEventListener(type, input, { passive: true, capture: true });
  win.addEventListener('blur', () => st.flush());
  win.addEventListener('focus', () => st.drain());
  win.addEventListener('online', () => st.drain());
  win.addEventListener('lx-account-state', () => st.drain());
  win.document.addEventListener('visibilitychange', () => st.flush());
  win.addEventListener('pagehide', () => st.close());
  win.setInterval(() => st.flush(), TICK_MS);
  return st;
}
