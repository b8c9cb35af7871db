// The homework part's working object: the stored state, the one fetch at a time with its
// ordered delivery of completions, the active activity and the pending daily homework.
// Everything outside (stores, account, clock, randomness, online state) is handed in.
import type { GuardedStore } from '../store';
import {
  HOMEWORK_STATE_KEY, DROPPED_COMPLETION_CODES, MSG_SESSION_CHANGED, EYE_MOVEMENT_IDS,
  blockModeOf, cleanAnswer, cleanAssignment, completionKey, dealEye, emptyStudentState, eyeBpmOf, eyeDurationOf, eyeTaskOf,
  homeworkDay, parseHomeworkState,
  type Assignment, type HomeworkAnswer, type HomeworkState, type StudentHomeworkState,
} from './homeworkRules';

export interface ActiveHomework {
  studentId: string;
  item: Assignment;
  code: string;
  finished: boolean;
  blockReadingMode?: string;
  eyeExId?: string;
  eyeDurationSeconds?: number;
  eyeTaskMode?: string;
  eyeBpm?: number;
  text?: unknown;
  textKey?: string;
  grade?: string;
}

export interface PendingDaily { studentId: string; item: Assignment }

/** The account operations homework needs (ui/sync's LXStudentAccount). */
export interface HomeworkAccount {
  getState(): { student?: { id?: unknown } | null } | null;
  homework(completion?: unknown): Promise<unknown>;
}

export interface HomeworkDeps {
  store: GuardedStore;
  session: GuardedStore;
  account: () => HomeworkAccount | null;
  now: () => number;
  random: () => number;
  online: () => boolean;
  /** Sends `lx-homework-state` after every write. */
  emit: (detail: { studentId: string }) => void;
  /** The eye exercise's movement table (or its ids). */
  eyePool?: () => unknown;
}

// Route values of an open programme step; homework runs outside the programme.
export const HOMEWORK_CLEARED_ROUTE_KEYS: readonly string[] = [
  'smart_daily_locked', 'smart_lock_text', 'smart_text_index', 'smart_assessment_role', 'smart_visual_group_size',
  'smart_column_words', 'smart_pointer_mode', 'smart_pointer_strength', 'smart_focus_expand_level', 'smart_retry_required',
  'smart_free_activity', 'smart_eye_ex', 'smart_eye_label', 'smart_eye_bpm', 'smart_eye_duration', 'smart_eye_task_mode',
];

export interface HomeworkCore {
  refresh(studentId: unknown): Promise<HomeworkAnswer>;
  begin(studentId: unknown, assignment: unknown, code: unknown): ActiveHomework | null;
  beginDaily(studentId: unknown, assignment: unknown): PendingDaily | null;
  complete(studentId: unknown, result?: unknown): boolean;
  texts<T>(studentId: unknown, grade: unknown, pool: T[]): T[];
  capturedDay(studentId: unknown): void;
  exit(): void;
  pickEye(studentId: unknown, pool?: unknown): string;
  getActive(): ActiveHomework | null;
  getPending(): PendingDaily | null;
  studentState(studentId: unknown): StudentHomeworkState;
  today(): string;
}

const idText = (v: unknown): string => (v === undefined || v === null ? '' : String(v));

function errorOf(e: unknown): { message: string; code: string } {
  const o = typeof e === 'object' && e !== null ? (e as Record<string, unknown>) : {};
  return { message: typeof o.message === 'string' ? o.message : 'Ödevler alınamadı.', code: typeof o.code === 'string' ? o.code : '' };
}

export function createHomework(deps: HomeworkDeps): HomeworkCore {
  let active: ActiveHomework | null = null;
  let pending: PendingDaily | null = null;
  let inFlight: Promise<HomeworkAnswer> | null = null;

  const readAll = (): HomeworkState => {
    const text = deps.store.get(HOMEWORK_STATE_KEY);
    if (text === null || text === '') return { students: {} };
    try { return parseHomeworkState(JSON.parse(text)); } catch { return { students: {} }; }
  };

  const studentState = (id: unknown): StudentHomeworkState => readAll().students[idText(id)] ?? emptyStudentState();

  /** Reads, changes and writes one student's state whole, then announces it. */
  function update(id: string, fn: (s: StudentHomeworkState) => void): StudentHomeworkState {
    const all = readAll();
    const s = all.students[id] ?? emptyStudentState();
    fn(s);
    all.students[id] = s;
    try { deps.store.set(HOMEWORK_STATE_KEY, JSON.stringify(all)); } catch { /* a failed write is dropped */ }
    try { deps.emit({ studentId: id }); } catch { /* a listener's fault stays there */ }
    return s;
  }

  const signedInId = (): string | null => {
    try {
      const id = deps.account()?.getState()?.student?.id;
      return id === undefined || id === null || id === '' ? null : String(id);
    } catch { return null; }
  };

  const sessionChanged = () => ({ message: MSG_SESSION_CHANGED, code: 'HOMEWORK_SESSION_CHANGED' });

  async function fetchFor(id: string): Promise<HomeworkAnswer> {
    const account = deps.account();
    if (!account || signedInId() !== id) throw sessionChanged();
    // Completions go first, one by one in their order, so the service sees them as they happened.
    for (const entry of studentState(id).queue.slice()) {
      try {
        await account.homework(entry.completion);
      } catch (e) {
        if (!DROPPED_COMPLETION_CODES.has(errorOf(e).code)) throw e;
      }
      update(id, (s) => { s.queue = s.queue.filter((q) => q.key !== entry.key); });
      if (signedInId() !== id) throw sessionChanged();
    }
    const answer = await account.homework();
    if (signedInId() !== id) throw sessionChanged();
    const data = cleanAnswer(answer);
    update(id, (s) => { s.data = data; });
    return data;
  }

  function refresh(studentId: unknown): Promise<HomeworkAnswer> {
    if (inFlight) return inFlight;
    const run = fetchFor(idText(studentId));
    inFlight = run;
    const clear = () => { if (inFlight === run) inFlight = null; };
    run.then(clear, clear);
    return run;
  }

  function record(id: string, item: Assignment, code: string, result: Record<string, unknown>): boolean {
    const key = completionKey(item.id, item.revision, code);
    if (studentState(id).results.some((r) => r.key === key)) return false;
    const completedAt = new Date(deps.now()).toISOString();
    update(id, (s) => {
      s.results.push({ key, assignmentId: item.id, revision: item.revision, code, completedAt, result });
      s.queue.push({ key, completion: { id: item.id, revision: item.revision, code, completedAt } });
    });
    let online = false;
    try { online = deps.online(); } catch { online = false; }
    // A fetch already under way took its copy of the queue before this entry: follow it.
    if (online) (inFlight ?? Promise.resolve()).catch(() => {}).then(() => refresh(id)).catch(() => { /* the card shows the next load's outcome */ });
    return true;
  }

  function pickEye(studentId: unknown, pool?: unknown): string {
    const id = idText(studentId);
    let table: unknown = pool;
    if (table === undefined) {
      try { table = deps.eyePool?.() ?? EYE_MOVEMENT_IDS; } catch { table = EYE_MOVEMENT_IDS; }
    }
    const s = studentState(id);
    const deal = dealEye(table, s.eyeDeck, s.lastEye, deps.random);
    update(id, (st) => { st.eyeDeck = deal.deck; st.lastEye = deal.last; });
    return deal.id;
  }

  return {
    refresh,
    studentState,
    pickEye,
    today: () => homeworkDay(deps.now()),

    begin(studentId, assignment, code) {
      const item = cleanAssignment(assignment);
      const id = idText(studentId);
      if (!item || id === '' || typeof code !== 'string' || code === '') return null;
      const next: ActiveHomework = { studentId: id, item, code, finished: false };
      pending = null;
      for (const k of HOMEWORK_CLEARED_ROUTE_KEYS) deps.session.remove(k);
      if (code === 'rsvp') next.blockReadingMode = blockModeOf(item.blockReadingMode);
      if (code === 'eye') {
        next.eyeExId = pickEye(id);
        next.eyeDurationSeconds = eyeDurationOf(item.eyeDurationSeconds);
        next.eyeTaskMode = eyeTaskOf(item.eyeTaskMode);
        next.eyeBpm = eyeBpmOf(item.eyeBpm);
      }
      active = next;
      return { ...next };
    },

    beginDaily(studentId, assignment) {
      const item = cleanAssignment(assignment);
      const id = idText(studentId);
      if (!item || id === '') return null;
      active = null;
      pending = { studentId: id, item };
      return { ...pending };
    },

    complete(studentId) {
      if (!active || active.studentId !== idText(studentId)) return false;
      if (active.finished) return true;
      const run = active;
      record(run.studentId, run.item, run.code, { completed: true, manual: true, homework: true, activityOrigin: 'homework' });
      run.finished = true;
      if (run.textKey !== undefined && typeof run.grade === 'string') {
        const band = run.grade;
        update(run.studentId, (s) => { s.cursor[band] = (s.cursor[band] ?? 0) + 1; });
      }
      return true;
    },

    texts(studentId, grade, pool) {
      if (!active || active.studentId !== idText(studentId) || !Array.isArray(pool) || pool.length === 0) return pool;
      if (active.text !== undefined) return [active.text as (typeof pool)[number]];
      const band = idText(grade);
      const cursor = studentState(active.studentId).cursor[band] ?? 0;
      const text = pool[cursor % pool.length];
      const title = typeof text === 'object' && text !== null ? (text as { title?: unknown }).title : undefined;
      active.text = text;
      active.textKey = typeof title === 'string' ? title : '';
      active.grade = band;
      return [text];
    },

    capturedDay(studentId) {
      const id = idText(studentId);
      if (!pending || pending.studentId !== id) return;
      const { item } = pending;
      pending = null;
      if (item.dueDate !== homeworkDay(deps.now())) return;
      record(id, item, 'daily', { manual: true, dailyProgram: true });
    },

    exit() { active = null; },

    getActive: () => (active ? { ...active, item: { ...active.item } } : null),
    getPending: () => (pending ? { ...pending } : null),
  };
}
