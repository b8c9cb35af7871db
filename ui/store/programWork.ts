// Which stored sessions are programme work: only that moves speeds and plans. The text
// choice and the programme both ask, so the answer lives with the records.
import { isPlainObject, type SessionRecord } from './records';
import { lxEnteredBaseline } from './sessions';

export const SEVIYE_TESTI = 'Seviye Testi';

const isTrue = (v: unknown) => v === true;
const present = (v: unknown) => v !== undefined && v !== null && v !== '';

// One plan asks the same questions of every stored session many times over (the
// decision, the maintenance split, the plan itself). While a caller runs inside
// `withSessionMemo`, the answers are kept per record; records do not change during
// one synchronous computation, and the memo is dropped when it ends.
let sessionMemo: WeakMap<object, { program?: boolean; validated?: boolean }> | null = null;

export function withSessionMemo<T>(compute: () => T): T {
  if (sessionMemo) return compute();
  sessionMemo = new WeakMap();
  try { return compute(); } finally { sessionMemo = null; }
}

/** The memo entry of a record while `withSessionMemo` runs, else null. */
export function sessionMemoOf(s: object) {
  if (!sessionMemo) return null;
  let m = sessionMemo.get(s);
  if (!m) { m = {}; sessionMemo.set(s, m); }
  return m;
}

/** Whether a session is programme work: only that moves speeds and plans. */
export function lxMainProgramSession(s: SessionRecord | null | undefined): boolean {
  if (!s || !isPlainObject(s)) return false;
  const m = sessionMemoOf(s);
  if (m?.program !== undefined) return m.program;
  const out = isProgramWork(s);
  if (m) m.program = out;
  return out;
}

function isProgramWork(s: SessionRecord): boolean {
  if (lxEnteredBaseline(s)) return true;
  if (s.activityOrigin === 'manual' || s.activityOrigin === 'homework') return false;
  if (isTrue(s.manual) || isTrue(s.manualOnly) || isTrue(s.selfDirected) || s.sessionKind === 'free_activity') return false;
  // A homework record carries its assignment (an object) or a flag.
  if (s.homework === true || isPlainObject(s.homework)) return false;
  if (s.activityOrigin === 'program') return true;
  if (typeof s.dailyDay === 'number' && s.dailyDay > 0) return true;
  if (present(s.dailyStepId)) return true;
  if (s.sessionKind === 'main_30' || s.sessionKind === 'maintenance') return true;
  if (s.assessmentRole === 'pulse' || s.assessmentRole === 'validation') return true;
  return s.module === SEVIYE_TESTI;
}

export function sessionList(sessions: unknown): SessionRecord[] {
  return Array.isArray(sessions) ? (sessions.filter(isPlainObject) as SessionRecord[]) : [];
}

export function lxMainProgramSessions(sessions: readonly SessionRecord[] | null | undefined): SessionRecord[] {
  return sessionList(sessions).filter(lxMainProgramSession);
}
