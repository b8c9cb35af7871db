// The continue control under every exercise on the programme route: once the open
// step has its result it leads on to the next step, at once after a final reading,
// otherwise after a short hold in which the student can look at the result.
import { useCallback, useEffect, useRef, useState } from 'react';
import { isSelfStudyReadingModule, sessionComprehension, type SessionRecord, type StudentData, type StudentRecord } from '../store';
import { planFor } from './dailyCore';
import { dailyEnv, smartEnsureFreshDailyState, smartGetDone, smartGetSelectedDay } from './dailyProgress';
import {
  LOCKED_KEY, STEP_STATE_EVENT, closeProgramRoute, smartCompleteAndFindNext, smartOpenDailyStep, smartSetStepDoneFlag, stepDoneFlagRaised,
} from './dailyRoute';
import './daily.css';

export const CONTINUE_KEYS: ReadonlySet<string> = new Set([
  'eye', 'schulte', 'periph', 'visspan', 'saccade', 'focusexp', 'magnifier', 'dualtask', 'motiondual', 'pointer', 'fixation',
  'transfer', 'free', 'wordhunt', 'compspeed', 'column', 'regress', 'subvocal', 'ladder', 'linescan', 'tacho', 'rhythm', 'phrasegroups',
]);

const LONG_HOLD = new Set(['pointer', 'transfer', 'free', 'column', 'rhythm', 'linescan', 'tacho', 'compspeed']);
const MEDIUM_HOLD = new Set(['dualtask', 'motiondual', 'magnifier', 'wordhunt', 'phrasegroups', 'focusexp', 'periph', 'visspan']);

export function holdMsFor(moduleKey: string): number {
  if (LONG_HOLD.has(moduleKey)) return 7500;
  if (MEDIUM_HOLD.has(moduleKey)) return 6000;
  return 4500;
}

/** Where the shell's live data comes from (set when the programme is installed). */
export const continueSource: { data: ((studentId: string) => StudentData) | null } = { data: null };

function liveData(student: StudentRecord, given: StudentData): StudentData {
  try { return continueSource.data ? continueSource.data(String(student.id)) : given; } catch { return given; }
}

/**
 * Moves on at once when the result just stored is the day's reading with its quiz for
 * the open step, or when nothing but the open step is left.
 */
export function movesAtOnce(student: StudentRecord, sd: StudentData): boolean {
  const sessions = Array.isArray(sd.sessions) ? sd.sessions : [];
  const latest: SessionRecord | undefined = sessions[sessions.length - 1];
  const day = smartGetSelectedDay(student);
  const open = dailyEnv.session.get('smart_daily_current_step_id');
  if (latest && isSelfStudyReadingModule(latest.module) && sessionComprehension(latest) !== null
    && open !== null && latest.dailyStepId === open && Number(latest.dailyDay) === day) return true;
  const plan = planFor(student, sd, day);
  const steps = plan?.steps ?? [];
  if (steps.length <= 1) return false;
  const done = smartGetDone(student);
  return steps.every((s) => s.id === open || done.has(s.id));
}

/**
 * Completes the open step and opens the next one; with none left the route closes and
 * the daily screen shows the completed day.
 */
export function moveOnToNext(student: StudentRecord, sd: StudentData, setMod: (key: string) => void, currentKey: string): void {
  const result = smartCompleteAndFindNext(student, sd);
  smartSetStepDoneFlag(false);
  if (result.next && smartOpenDailyStep(result.next, result.plan, result.nextIndex)) {
    const key = result.next.mod;
    if (key === currentKey) {
      // The same exercise again must start afresh: leave it for a moment first.
      setMod('daily');
      setTimeout(() => setMod(key), 0);
    } else {
      setMod(key);
    }
    return;
  }
  closeProgramRoute();
  setMod('daily');
}

/** A protected measurement still finishing its save holds navigation for a moment. */
function navigationBlocked(): boolean {
  try {
    const m = (globalThis as { LXMeasurementFlow?: { blocks?: (key: string) => boolean } }).LXMeasurementFlow;
    return typeof m?.blocks === 'function' && m.blocks('daily') === true;
  } catch { return false; }
}

interface ContinueProps {
  moduleKey: string;
  inputs: { student: StudentRecord | null; sd: StudentData; setMod: (key: string) => void };
}

type Phase = { kind: 'idle' } | { kind: 'hold'; until: number; step: string } | { kind: 'moved' };

export function DailyContinue({ moduleKey, inputs }: ContinueProps) {
  const [active, setActive] = useState(false);
  const [phase, setPhase] = useState<Phase>({ kind: 'idle' });
  const [, setTick] = useState(0);
  const latest = useRef(inputs);
  latest.current = inputs;
  const phaseRef = useRef<Phase>(phase);
  phaseRef.current = phase;
  // The open step whose result this control has already acted on: one move per result.
  const movedFor = useRef<string | null>(null);
  const holdTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  /** Moves on for the result of the given step: only while that step is still the open one, and once. */
  const moveOn = useCallback((forStep: string) => {
    const { student, sd, setMod } = latest.current;
    const open = dailyEnv.session.get('smart_daily_current_step_id') ?? '';
    if (!student || open !== forStep || movedFor.current === open) return;
    if (navigationBlocked()) {
      clearTimeout(holdTimer.current);
      holdTimer.current = setTimeout(() => moveOn(forStep), 250);
      return;
    }
    movedFor.current = open;
    clearTimeout(holdTimer.current);
    setPhase({ kind: 'moved' });
    moveOnToNext(student, liveData(student, sd), setMod, moduleKey);
  }, [moduleKey]);

  const check = useCallback(() => {
    const { student, sd } = latest.current;
    if (!student || !CONTINUE_KEYS.has(moduleKey)) { setActive(false); return; }
    smartEnsureFreshDailyState(student);
    const locked = dailyEnv.session.get(LOCKED_KEY) === '1';
    setActive(locked);
    const raised = locked && stepDoneFlagRaised();
    if (!raised) {
      if (phaseRef.current.kind !== 'idle') {
        clearTimeout(holdTimer.current);
        phaseRef.current = { kind: 'idle' };
        setPhase({ kind: 'idle' });
      }
      return;
    }
    const open = dailyEnv.session.get('smart_daily_current_step_id') ?? '';
    if (phaseRef.current.kind !== 'idle' || movedFor.current === open) return;
    if (movesAtOnce(student, liveData(student, sd))) { moveOn(open); return; }
    const hold = holdMsFor(moduleKey);
    const until = dailyEnv.now().getTime() + hold;
    const next: Phase = { kind: 'hold', until, step: open };
    phaseRef.current = next;
    setPhase(next);
    clearTimeout(holdTimer.current);
    holdTimer.current = setTimeout(() => moveOn(open), hold);
  }, [moduleKey, moveOn]);

  useEffect(() => {
    check();
    const onEvent = () => check();
    window.addEventListener(STEP_STATE_EVENT, onEvent);
    window.addEventListener('storage', onEvent);
    const poll = setInterval(check, 500);
    return () => {
      window.removeEventListener(STEP_STATE_EVENT, onEvent);
      window.removeEventListener('storage', onEvent);
      clearInterval(poll);
      clearTimeout(holdTimer.current);
    };
  }, [check]);

  // The countdown's seconds change once a second.
  useEffect(() => {
    if (phase.kind !== 'hold') return undefined;
    const t = setInterval(() => setTick((n) => n + 1), 1000);
    return () => clearInterval(t);
  }, [phase.kind]);

  if (!active || phase.kind !== 'hold') return null;
  const left = Math.max(1, Math.ceil((phase.until - dailyEnv.now().getTime()) / 1000));
  return (
    <div className="lx-continue" role="status" aria-live="polite" data-lx-continue="">
      <div className="lx-continue-text">
        <strong>✓ Sonucun kaydedildi</strong>
        <span>{`Sonucunu inceleyebilirsin · sıradaki çalışma ${left} sn sonra açılacak`}</span>
      </div>
      <button type="button" className="lx-button" onClick={() => moveOn(phase.step)}>Devam et</button>
    </div>
  );
}

