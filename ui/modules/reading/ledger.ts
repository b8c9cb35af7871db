// The attempt ledger of a protected measurement, and the measurement flow object the
// shell and the screens share. A started text is never measured again in the same
// measurement: an interrupted reading is voided for good, an interrupted quiz resumes.
import { persistentStore, parseJSON, writeJSON, isPlainObject, turkishShortDate, type GuardedStore, type ModuleSession } from '../../store';
import type { ReadingText } from '../../content';

export const MEASUREMENT_STATE_EVENT = 'lx-measurement-state';
export const NAVIGATION_BLOCKED_EVENT = 'lx-measurement-navigation-blocked';
export const INTEGRITY_VERSION = 'continuous_pulse_v1';

export interface AttemptRecord {
  id: string;
  phase: 'reading' | 'quiz';
  startedAt: number;
  snapshot: ReadingText;
  elapsed?: number;
}
export interface DiscardedAttempt { title: string; attemptId: string; phase: 'reading'; at: string }
export interface Ledger { usedTitles: string[]; discarded: DiscardedAttempt[]; active: AttemptRecord | null }

export interface ActiveMeasurement { studentId: string; phase: string }

export interface MeasurementFlow {
  key(studentId: unknown, day: unknown, stepId: unknown): string;
  read(key: string): unknown;
  write(key: string, value: unknown): boolean;
  remove(key: string): boolean;
  setActive(active: ActiveMeasurement | null): void;
  getActive(): ActiveMeasurement | null;
  blocks(next: string): boolean;
  notify(): void;
}

export function ledgerKey(studentId: unknown, day: unknown, stepId: unknown): string {
  const d = typeof day === 'number' && Number.isFinite(day) ? day : 1;
  const step = typeof stepId === 'string' && stepId !== '' ? stepId : 'pulse';
  return `lx_pulse_attempt_v1:${JSON.stringify([String(studentId ?? ''), d, step])}`;
}

export function draftKeyOf(ledger: string, attemptId: string): string {
  return `${ledger}:answers:${attemptId}`;
}

export function createMeasurementFlow({ store = persistentStore, events = globalThis as unknown as EventTarget }: { store?: GuardedStore; events?: EventTarget } = {}): MeasurementFlow {
  let active: ActiveMeasurement | null = null;
  const send = (type: string, detail: unknown) => {
    try { events.dispatchEvent(new CustomEvent(type, { detail })); } catch { /* nobody listens */ }
  };
  return {
    key: ledgerKey,
    read: (key) => parseJSON(store.get(key)),
    write: (key, value) => writeJSON(key, value, store),
    remove: (key) => store.remove(key),
    setActive(next) {
      active = next ? { studentId: String(next.studentId), phase: String(next.phase) } : null;
      send(MEASUREMENT_STATE_EVENT, { active });
    },
    getActive: () => active,
    blocks(next) {
      return (active?.phase === 'reading' || active?.phase === 'quiz') && next !== 'free';
    },
    notify() { send(NAVIGATION_BLOCKED_EVENT, { active }); },
  };
}

/** Installs the one flow object of the window; one already there is left in place. */
export function installMeasurementFlow(win: Window = window): MeasurementFlow | null {
  const existing = (win as { LXMeasurementFlow?: { blocks?: unknown } }).LXMeasurementFlow;
  if (existing && typeof existing.blocks === 'function') return windowFlow();
  const flow = createMeasurementFlow({ events: win });
  (win as { LXMeasurementFlow?: unknown }).LXMeasurementFlow = flow;
  return flow;
}

export function windowFlow(): MeasurementFlow | null {
  const f = (globalThis as { LXMeasurementFlow?: Partial<MeasurementFlow> }).LXMeasurementFlow;
  return f && typeof f.setActive === 'function' && typeof f.read === 'function' ? f as MeasurementFlow : null;
}

function parseAttempt(v: unknown): AttemptRecord | null {
  if (!isPlainObject(v) || typeof v.id !== 'string' || (v.phase !== 'reading' && v.phase !== 'quiz')) return null;
  if (!isPlainObject(v.snapshot) || typeof v.snapshot.title !== 'string') return null;
  const out: AttemptRecord = { id: v.id, phase: v.phase, startedAt: Number(v.startedAt) || 0, snapshot: v.snapshot as unknown as ReadingText };
  if (typeof v.elapsed === 'number' && Number.isFinite(v.elapsed)) out.elapsed = v.elapsed;
  return out;
}

/** The stored ledger; anything damaged reads as an empty one. */
export function readLedger(flow: MeasurementFlow, key: string): Ledger {
  const raw = flow.read(key);
  if (!isPlainObject(raw)) return { usedTitles: [], discarded: [], active: null };
  const usedTitles = Array.isArray(raw.usedTitles) ? raw.usedTitles.filter((t): t is string => typeof t === 'string') : [];
  const discarded = Array.isArray(raw.discarded) ? raw.discarded.filter(isPlainObject) as unknown as DiscardedAttempt[] : [];
  return { usedTitles, discarded, active: parseAttempt(raw.active) };
}

export function attemptBusy(ledger: Ledger): boolean {
  return ledger.active?.phase === 'reading' || ledger.active?.phase === 'quiz';
}

export function newAttemptId(): string {
  const c = globalThis.crypto as Crypto | undefined;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID();
  const b = new Uint8Array(16);
  c?.getRandomValues(b);
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const h = [...b].map((x) => x.toString(16).padStart(2, '0')).join('');
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

export type StepResult = { ok: true; ledger: Ledger } | { ok: false; reason: 'busy' | 'storage' };

/** Writes a new attempt in phase reading and marks its title used, before any clock starts. */
export function beginAttempt(flow: MeasurementFlow, key: string, ledger: Ledger, snapshot: ReadingText, startedAt: number, id = newAttemptId()): StepResult {
  if (attemptBusy(ledger) || ledger.usedTitles.includes(snapshot.title)) return { ok: false, reason: 'busy' };
  const next: Ledger = {
    ...ledger,
    usedTitles: [...ledger.usedTitles, snapshot.title],
    active: { id, phase: 'reading', startedAt, snapshot },
  };
  return flow.write(key, next) ? { ok: true, ledger: next } : { ok: false, reason: 'storage' };
}

export function finishReadingPhase(flow: MeasurementFlow, key: string, ledger: Ledger, elapsed: number): StepResult {
  if (!ledger.active || ledger.active.phase !== 'reading') return { ok: false, reason: 'busy' };
  const next: Ledger = { ...ledger, active: { ...ledger.active, phase: 'quiz', elapsed } };
  return flow.write(key, next) ? { ok: true, ledger: next } : { ok: false, reason: 'storage' };
}

/** Voids the attempt in its reading: it moves to the discarded list. */
export function discardReading(flow: MeasurementFlow, key: string, ledger: Ledger, at: Date): StepResult {
  if (ledger.active?.phase !== 'reading') return { ok: false, reason: 'busy' };
  return voidAttempt(flow, key, ledger, at);
}

/**
 * Voids the active attempt in whichever phase it is (a text without questions can never
 * finish its quiz): it moves to the discarded list and its title stays used.
 */
export function voidAttempt(flow: MeasurementFlow, key: string, ledger: Ledger, at: Date): StepResult {
  const a = ledger.active;
  if (!a) return { ok: false, reason: 'busy' };
  const next: Ledger = {
    usedTitles: ledger.usedTitles.includes(a.snapshot.title) ? ledger.usedTitles : [...ledger.usedTitles, a.snapshot.title],
    discarded: [...ledger.discarded, { title: a.snapshot.title, attemptId: a.id, phase: 'reading', at: at.toISOString() }],
    active: null,
  };
  return flow.write(key, next) ? { ok: true, ledger: next } : { ok: false, reason: 'storage' };
}

export function clearAttempt(flow: MeasurementFlow, key: string, ledger: Ledger): Ledger {
  const next = { ...ledger, active: null };
  flow.write(key, next);
  return next;
}

export const INTERRUPTED_REASON = 'Dorad ölçümü yarıda kesildi; aynı metin yeniden ölçüme alınmadı.';
export const LEFT_REASON = 'Öğrenci okumadan çıkmayı seçti; aynı metin tekrar ölçüme alınmaz.';
export const NO_QUESTIONS_REASON = 'Metnin anlama soruları yok; okuma ölçüm sayılmadı.';

/** A measured text must carry questions: without them the quiz can never give a comprehension. */
export function hasQuestions(text: ReadingText | null | undefined): boolean {
  return Array.isArray(text?.questions) && text!.questions.length > 0;
}

/** The invalid session that records a voided reading. */
export function voidedSession(attempt: AttemptRecord, reason: string, grade: string, now: number): ModuleSession {
  const text = attempt.snapshot;
  return {
    id: now, date: turkishShortDate(now), module: 'Serbest Test', title: text.title, grade,
    wpm: 0, comp: null, seconds: 0, wordCount: Number(text.wordCount) || 0, color: '#9aa5b1',
    invalidReading: true, accepted: false, invalidReason: reason,
    measurementAttemptId: attempt.id, measurementIntegrityVersion: INTEGRITY_VERSION,
  };
}
