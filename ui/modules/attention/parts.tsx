// Small pieces the attention screens share: the intro card, the back button the quiet
// controls press, the progress bar, the record's common fields and the one-time save.
import { useCallback, useEffect, useRef, type ReactNode } from 'react';
import { LX_MARK } from '../../shell/activity';
import { turkishShortDate, type ModuleSession } from '../../store';
import { smartSetStepDoneFlag } from '../../program/dailyRoute';
import { LXActionButton } from '../reading/ActionButton';
import { LXIntroGuide } from '../reading/controls';
import { flushSync } from 'react-dom';
import { startFrameRun } from '../reading/pacedRun';
import { attentionEnv } from './env';

export const mark = (name: keyof typeof LX_MARK) => ({ [LX_MARK[name]]: '' });

export function BackButton({ onBack }: { onBack: () => void }) {
  return <button type="button" className="lx-button lx-button-quiet lx-att-back" {...mark('back')} onClick={onBack}>← Geri</button>;
}

export interface IntroProps {
  heading: string;
  icon?: string;
  drawing?: ReactNode;
  lines?: readonly string[];
  firstStep?: string;
  startLabel: string;
  onStart: () => void;
  onBack: () => void;
  children?: ReactNode;
}

/** The intro card: programme start card, heading, drawing, lines and the start button. */
export function AttentionIntro({ heading, icon, drawing, lines = [], firstStep, startLabel, onStart, onBack, children }: IntroProps) {
  return (
    <section className="lx-att-card lx-att-intro" aria-label={heading}>
      <BackButton onBack={onBack} />
      <LXIntroGuide firstStep={firstStep ?? lines[0]} />
      <div {...mark('intro')}>
        {icon ? <p className="lx-att-icon" aria-hidden="true">{icon}</p> : null}
        <h2 {...mark('activityHeading')}>{heading}</h2>
        {drawing ? <div {...mark('quietHidden')}>{drawing}</div> : null}
        {lines.map((l) => <p key={l}>{l}</p>)}
      </div>
      {children}
      <div className="lx-actions lx-att-start"><LXActionButton label={startLabel} onClick={onStart} autoFocus /></div>
    </section>
  );
}

export function ProgressBar({ value, label }: { value: number; label: string }) {
  const pct = Math.max(0, Math.min(100, Math.round(value * 100)));
  return (
    <div className="lx-att-progress" role="progressbar" aria-label={label} aria-valuemin={0} aria-valuemax={100} aria-valuenow={pct} {...mark('runningChrome')}>
      <span style={{ width: `${pct}%` }} />
    </div>
  );
}

/** The fields every attention record starts with. */
export function attentionRecord(module: string, title: string, fields: Record<string, unknown>): ModuleSession {
  const now = Math.round(attentionEnv.now());
  return { id: now, date: turkishShortDate(now), module, title, wpm: 0, comp: null, trainingOnly: true, ...fields } as ModuleSession;
}

/**
 * A save that happens at most once per run. `programmeStep` raises the daily flow's
 * step-done flag right after the record is handed over (it matters only in a programme step).
 */
export function useOnceSave(addSession: (r: ModuleSession) => void, programmeStep = false) {
  const saved = useRef(false);
  const save = useCallback((record: ModuleSession): boolean => {
    if (saved.current) return false;
    saved.current = true;
    addSession(record);
    if (programmeStep) smartSetStepDoneFlag(true);
    return true;
  }, [addSession, programmeStep]);
  const reset = useCallback(() => { saved.current = false; }, []);
  return { save, reset, saved };
}

/** Calls `stop` when the screen goes away. */
export function useTeardown(stop: () => void): void {
  const ref = useRef(stop);
  ref.current = stop;
  useEffect(() => () => ref.current(), []);
}

/** Keydown on the window while `active`; the latest handler is always the one called. */
export function useWindowKey(active: boolean, handler: (e: KeyboardEvent) => void): void {
  const ref = useRef(handler);
  ref.current = handler;
  useEffect(() => {
    if (!active) return undefined;
    const on = (e: KeyboardEvent) => ref.current(e);
    window.addEventListener('keydown', on);
    return () => window.removeEventListener('keydown', on);
  }, [active]);
}

/** True for key presses typed into a text field, which the stimulus keys must not take. */
export function fromTextEntry(e: KeyboardEvent): boolean {
  const t = e.target as HTMLElement | null;
  return !!t && (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' || t.isContentEditable);
}

/**
 * Shows a stimulus on the next display frame: `draw` runs inside that frame and `shown` gets
 * its timestamp, the moment a reaction time counts from.
 */
export function showOnFrame(clock: import('../reading/pacedRun').FrameClock, draw: () => void, shown: (ts: number) => void) {
  return startFrameRun({ durationMs: 0, clock, onFrame: () => {}, onStart: (ts) => { flushSync(draw); shown(ts); } });
}

export interface TimelineStep { at: number; run: (ts: number) => void }

/**
 * Steps at fixed times from the first frame of the timeline, each run inside the frame that
 * is due (and drawn by it). `onStart` draws what shows from the anchor frame on. The timeline
 * stops by itself after its last step.
 */
export function startTimeline(clock: import('../reading/pacedRun').FrameClock, steps: readonly TimelineStep[], onStart?: (ts: number) => void) {
  let next = 0;
  const run = startFrameRun({
    durationMs: Number.POSITIVE_INFINITY,
    clock,
    onStart: onStart ? (ts) => flushSync(() => onStart(ts)) : undefined,
    onFrame: (elapsed, ts) => {
      while (next < steps.length && elapsed >= steps[next].at) {
        const s = steps[next];
        next += 1;
        flushSync(() => s.run(ts));
      }
      if (next >= steps.length) run.stop();
    },
  });
  return run;
}
