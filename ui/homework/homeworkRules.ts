// Pure rules of teacher-set homework: the homework day, the stored state and the service's
// answer read tolerantly, the done state, the settings an activity runs with, the eye deck
// and the texts of the door and the card. No storage, no network, no React.

export const HOMEWORK_STATE_KEY = 'lx_homework_v1';
export const HOMEWORK_STATE_EVENT = 'lx-homework-state';
export const HOMEWORK_REFRESH_MS = 120000;

/** Rejections after which a completion can never be accepted: it is dropped from the queue. */
export const DROPPED_COMPLETION_CODES: ReadonlySet<string> = new Set([
  'HOMEWORK_CHANGED', 'HOMEWORK_NOT_FOUND', 'HOMEWORK_DATE_MISMATCH',
  // The service refuses a completion of the wrong shape with this code; resending the same
  // bytes cannot succeed, and keeping it would stop every later fetch.
  'HOMEWORK_COMPLETION_INVALID',
]);

export const MSG_SESSION_CHANGED = 'Öğrenci oturumu değişti.';

// ---------------------------------------------------------------- homework day

const pad2 = (n: number) => String(n).padStart(2, '0');

/**
 * The calendar day in Europe/Istanbul as YYYY-MM-DD, whatever the device's zone. Where the
 * engine has no zone data, the fixed UTC+3 Istanbul has kept since 2016 gives the same day.
 */
export function homeworkDay(nowMs: number): string {
  try {
    const parts = new Intl.DateTimeFormat('en-CA', { timeZone: 'Europe/Istanbul', year: 'numeric', month: '2-digit', day: '2-digit' })
      .formatToParts(new Date(nowMs));
    const get = (t: string) => parts.find((p) => p.type === t)?.value ?? '';
    const out = `${get('year')}-${get('month')}-${get('day')}`;
    if (/^\d{4}-\d{2}-\d{2}$/.test(out)) return out;
  } catch { /* fall through to the fixed offset */ }
  const d = new Date(nowMs + 3 * 3600000);
  return `${d.getUTCFullYear()}-${pad2(d.getUTCMonth() + 1)}-${pad2(d.getUTCDate())}`;
}

// ---------------------------------------------------------------- the service's answer

export interface Assignment {
  id: string;
  revision: number;
  dueDate: string;
  mode: string;
  activities: string[];
  completed: string[];
  blockReadingMode?: string;
  eyeDurationSeconds?: number;
  eyeTaskMode?: string;
  eyeBpm?: number;
}

export interface CatalogEntry { code: string; label: string }

export interface HomeworkAnswer { assignments: Assignment[]; catalog: CatalogEntry[] }

// Bounds on what is kept of an answer: enough for any real homework, small enough that a
// runaway answer cannot fill the device's storage.
const MAX_ASSIGNMENTS = 60;
const MAX_CODES = 40;
const MAX_CATALOG = 120;
const MAX_LABEL = 120;
const MAX_ID = 120;

const CODE_RE = /^[a-z][a-z0-9_-]{0,39}$/;
const DAY_RE = /^\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01])$/;

const isObj = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

export function isActivityCode(v: unknown): v is string {
  return typeof v === 'string' && CODE_RE.test(v);
}

function codeList(v: unknown): string[] {
  if (!Array.isArray(v)) return [];
  const out: string[] = [];
  for (const c of v) {
    if (isActivityCode(c) && !out.includes(c)) out.push(c);
    if (out.length >= MAX_CODES) break;
  }
  return out;
}

function idOf(v: unknown): string | null {
  if (typeof v === 'string' && v.trim() !== '' && v.length <= MAX_ID) return v;
  if (typeof v === 'number' && Number.isSafeInteger(v)) return String(v);
  return null;
}

/** One assignment as the app uses it, or null when it lacks what identifies it. */
export function cleanAssignment(v: unknown): Assignment | null {
  if (!isObj(v)) return null;
  const id = idOf(v.id);
  const revision = typeof v.revision === 'number' && Number.isSafeInteger(v.revision) ? v.revision : null;
  const dueDate = typeof v.dueDate === 'string' && DAY_RE.test(v.dueDate) ? v.dueDate : null;
  if (id === null || revision === null || dueDate === null) return null;
  const mode = typeof v.mode === 'string' ? v.mode.slice(0, 40) : 'list';
  const a: Assignment = { id, revision, dueDate, mode, activities: mode === 'daily' ? [] : codeList(v.activities), completed: codeList(v.completed) };
  if (typeof v.blockReadingMode === 'string') a.blockReadingMode = v.blockReadingMode.slice(0, 40);
  if (typeof v.eyeTaskMode === 'string') a.eyeTaskMode = v.eyeTaskMode.slice(0, 40);
  if (typeof v.eyeDurationSeconds === 'number' && Number.isFinite(v.eyeDurationSeconds)) a.eyeDurationSeconds = v.eyeDurationSeconds;
  if (typeof v.eyeBpm === 'number' && Number.isFinite(v.eyeBpm)) a.eyeBpm = v.eyeBpm;
  return a;
}

/** The service's answer reduced to what is valid; anything else reads as an empty answer. */
export function cleanAnswer(v: unknown): HomeworkAnswer {
  const src = isObj(v) ? v : {};
  const assignments: Assignment[] = [];
  if (Array.isArray(src.assignments)) {
    for (const a of src.assignments) {
      const clean = cleanAssignment(a);
      if (clean) assignments.push(clean);
      if (assignments.length >= MAX_ASSIGNMENTS) break;
    }
  }
  const catalog: CatalogEntry[] = [];
  if (Array.isArray(src.catalog)) {
    for (const e of src.catalog) {
      if (!isObj(e) || !isActivityCode(e.code) || typeof e.label !== 'string' || e.label.trim() === '') continue;
      if (catalog.some((c) => c.code === e.code)) continue;
      catalog.push({ code: e.code, label: e.label.trim().slice(0, MAX_LABEL) });
      if (catalog.length >= MAX_CATALOG) break;
    }
  }
  return { assignments, catalog };
}

// ---------------------------------------------------------------- stored state

export interface Completion { id: string; revision: number; code: string; completedAt: string }
export interface QueueEntry { key: string; completion: Completion }
export interface ResultEntry { key: string; assignmentId: string; revision: number; code: string; completedAt: string; result: Record<string, unknown> }

export interface StudentHomeworkState {
  queue: QueueEntry[];
  cursor: Record<string, number>;
  results: ResultEntry[];
  data: HomeworkAnswer | null;
  eyeDeck?: string[];
  lastEye?: string;
}

export interface HomeworkState { students: Record<string, StudentHomeworkState> }

export const emptyStudentState = (): StudentHomeworkState => ({ queue: [], cursor: {}, results: [], data: null });

export function completionKey(assignmentId: string, revision: number, code: string): string {
  return [assignmentId, String(revision), code].join(':');
}

function cleanCompletion(v: unknown): Completion | null {
  if (!isObj(v)) return null;
  const id = idOf(v.id);
  if (id === null || typeof v.revision !== 'number' || !Number.isSafeInteger(v.revision) || !isActivityCode(v.code) || typeof v.completedAt !== 'string') return null;
  return { id, revision: v.revision, code: v.code, completedAt: v.completedAt };
}

/** One student's stored state; unreadable parts take their defaults, the rest is kept. */
export function cleanStudentState(v: unknown): StudentHomeworkState {
  const out = emptyStudentState();
  if (!isObj(v)) return out;
  if (Array.isArray(v.queue)) {
    for (const e of v.queue) {
      const c = isObj(e) ? cleanCompletion(e.completion) : null;
      if (c && typeof e.key === 'string') out.queue.push({ key: e.key, completion: c });
    }
  }
  if (isObj(v.cursor)) {
    for (const [band, n] of Object.entries(v.cursor)) {
      if (typeof n === 'number' && Number.isSafeInteger(n) && n >= 0) out.cursor[band] = n;
    }
  }
  if (Array.isArray(v.results)) {
    for (const r of v.results) {
      if (!isObj(r) || typeof r.key !== 'string' || idOf(r.assignmentId) === null || typeof r.revision !== 'number' || typeof r.code !== 'string') continue;
      out.results.push({
        key: r.key, assignmentId: idOf(r.assignmentId)!, revision: r.revision, code: r.code,
        completedAt: typeof r.completedAt === 'string' ? r.completedAt : '', result: isObj(r.result) ? r.result : {},
      });
    }
  }
  out.data = v.data === null || v.data === undefined ? null : cleanAnswer(v.data);
  if (Array.isArray(v.eyeDeck)) out.eyeDeck = v.eyeDeck.filter((x): x is string => typeof x === 'string');
  if (typeof v.lastEye === 'string') out.lastEye = v.lastEye;
  return out;
}

export function parseHomeworkState(v: unknown): HomeworkState {
  const students: Record<string, StudentHomeworkState> = {};
  if (isObj(v) && isObj(v.students)) {
    for (const [id, s] of Object.entries(v.students)) students[id] = cleanStudentState(s);
  }
  return { students };
}

// ---------------------------------------------------------------- today's assignment

export interface TodayView {
  assignment: Assignment | null;
  codes: string[];
  done: Set<string>;
  remaining: string[];
}

export function assignmentCodes(a: Assignment): string[] {
  return a.mode === 'daily' ? ['daily'] : a.activities;
}

export function isCodeDone(a: Assignment, code: string, results: readonly ResultEntry[]): boolean {
  if (a.completed.includes(code)) return true;
  return results.some((r) => r.assignmentId === a.id && r.revision === a.revision && r.code === code);
}

export function todayView(state: StudentHomeworkState, today: string): TodayView {
  const assignment = state.data?.assignments.find((a) => a.dueDate === today) ?? null;
  if (!assignment) return { assignment: null, codes: [], done: new Set(), remaining: [] };
  const codes = assignmentCodes(assignment);
  const done = new Set(codes.filter((c) => isCodeDone(assignment, c, state.results)));
  return { assignment, codes, done, remaining: codes.filter((c) => !done.has(c)) };
}

// ---------------------------------------------------------------- settings of an activity

export const BLOCK_MODES = ['standard', 'reveal', 'segmented'] as const;
export const EYE_DURATIONS = [90, 120, 180, 240, 360] as const;
export const EYE_TASKS = ['count', 'press', 'dual'] as const;

export function blockModeOf(v: unknown): (typeof BLOCK_MODES)[number] {
  return (BLOCK_MODES as readonly unknown[]).includes(v) ? (v as (typeof BLOCK_MODES)[number]) : 'standard';
}
export function eyeDurationOf(v: unknown): (typeof EYE_DURATIONS)[number] {
  return (EYE_DURATIONS as readonly unknown[]).includes(v) ? (v as (typeof EYE_DURATIONS)[number]) : 180;
}
export function eyeTaskOf(v: unknown): (typeof EYE_TASKS)[number] {
  return (EYE_TASKS as readonly unknown[]).includes(v) ? (v as (typeof EYE_TASKS)[number]) : 'dual';
}
export function eyeBpmOf(v: unknown): number {
  return typeof v === 'number' && Number.isInteger(v) && v >= 40 && v <= 240 && v % 5 === 0 ? v : 90;
}

// ---------------------------------------------------------------- eye deck

/** The movement ids of the eye exercise's table, in its order (the deck's pool by default). */
export const EYE_MOVEMENT_IDS: readonly string[] = Object.freeze([
  'yatay', 'dikey', 'capraz', 'raket', 'piramit', 'hex', 'daire', 'sekiz', 'spiral', 'sutun', 'zigzag', 'sekizyon',
]);

export interface EyeDeal { id: string; deck: string[]; last: string }

function poolIds(pool: unknown): string[] {
  const out: string[] = [];
  if (!Array.isArray(pool)) return out;
  for (const p of pool) {
    const id = typeof p === 'string' ? p : isObj(p) && typeof p.id === 'string' ? p.id : null;
    if (id && id !== 'yakinuzak' && !out.includes(id)) out.push(id);
  }
  return out;
}

/**
 * The next movement: every candidate once per shuffled deck, and never the same one twice in
 * a row, also across decks. `random` gives numbers in [0, 1).
 */
export function dealEye(pool: unknown, storedDeck: readonly string[] | undefined, lastEye: string | undefined, random: () => number): EyeDeal {
  const candidates = poolIds(pool);
  if (candidates.length === 0) return { id: 'yatay', deck: [], last: 'yatay' };
  const pick = (n: number) => Math.min(n - 1, Math.max(0, Math.floor(random() * n)));
  let deck: string[] = [];
  for (const id of storedDeck ?? []) if (candidates.includes(id) && !deck.includes(id)) deck.push(id);
  if (deck.length === 0) {
    deck = candidates.slice();
    for (let i = deck.length - 1; i > 0; i -= 1) {
      const j = pick(i + 1);
      [deck[i], deck[j]] = [deck[j], deck[i]];
    }
  }
  if (deck[0] === lastEye && deck.length > 1) {
    const j = 1 + pick(deck.length - 1);
    [deck[0], deck[j]] = [deck[j], deck[0]];
  }
  const [id, ...rest] = deck;
  return { id, deck: rest, last: id };
}

// ---------------------------------------------------------------- texts of the door and card

export type DoorStatus = 'assigned' | 'complete' | 'loading' | 'unavailable' | 'none';

export interface DoorText { status: DoorStatus; title: string; description: string; badge: string; action: string }

export function doorText(view: TodayView, loading: boolean, failed: boolean): DoorText {
  if (view.assignment && view.codes.length > 0) {
    if (view.remaining.length > 0) {
      return { status: 'assigned', title: 'Ödevlerin hazır', description: 'Öğretmeninin seçtiği çalışmalar seni bekliyor.', badge: `${view.remaining.length} çalışma`, action: 'Ödevlerini aç' };
    }
    return { status: 'complete', title: 'Ödevlerini tamamladın', description: 'Bugünkü ödevlerin tamam. Eline sağlık!', badge: 'Tamamlandı', action: 'Tamamlanan ödevleri gör' };
  }
  if (loading) return { status: 'loading', title: 'Ödevlerin kontrol ediliyor', description: 'Bu sırada günlük programına başlayabilirsin.', badge: 'Kontrol ediliyor', action: 'Ödev alanını aç' };
  if (failed) return { status: 'unavailable', title: 'Bağlantı bekleniyor', description: 'Ödevler yenilenemedi. Günlük programına devam edebilirsin.', badge: 'Çevrimdışı', action: 'Ödev alanını aç' };
  return { status: 'none', title: 'Bugün için ödevin yok', description: 'Günlük programına devam edebilirsin.', badge: 'Ödev yok', action: 'Ödev alanını aç' };
}

const BLOCK_LABELS: Record<string, string> = { standard: 'Standart Blok Okuma', reveal: 'Açılarak Okuma', segmented: 'Bölümlü Blok Okuma' };
const EYE_MINUTES: Record<number, string> = { 90: '1,5', 120: '2', 180: '3', 240: '4', 360: '6' };
const EYE_TASK_LABELS: Record<string, string> = { count: 'Hedefi say', press: 'Hedefte boşluğa bas', dual: 'Say ve boşluğa bas' };

export const MSG_REMOVED_ACTIVITY = 'Bu çalışma kaldırıldı · Öğretmenin ödevini güncelleyebilir';
export const MSG_UNKNOWN_ACTIVITY = 'Bu sürümde açılamıyor';

/** The text of an activity's button (without the "✓ " of a done one). */
export function activityLabel(code: string, a: Assignment, catalog: readonly CatalogEntry[]): string {
  if (code === 'periph') return MSG_REMOVED_ACTIVITY;
  if (code === 'daily') return 'Günlük programını yap';
  const base = catalog.find((c) => c.code === code)?.label ?? code;
  if (code === 'rsvp') return `${base} · ${BLOCK_LABELS[blockModeOf(a.blockReadingMode)]}`;
  if (code === 'eye') {
    const minutes = EYE_MINUTES[a.eyeDurationSeconds ?? 0] ?? '3';
    const task = EYE_TASK_LABELS[typeof a.eyeTaskMode === 'string' ? a.eyeTaskMode : ''] ?? EYE_TASK_LABELS.dual;
    return `${base} · ${minutes} dk · ${task}`;
  }
  return base;
}
