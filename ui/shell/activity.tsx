// What the activity page frame offers the exercise inside it.
import { createContext, useContext, useEffect, useRef } from 'react';

export interface BackAction { label: string; action: () => void }

export interface ActivityNav {
  moduleKey: string;
  /** Registers the exercise's own back action; returns the removal. */
  registerBack(back: BackAction | null): () => void;
  /** The exercise's current phase name ("setup", "reading", "result", …). */
  reportPhase(phase: string): void;
}

const noop: ActivityNav = { moduleKey: '', registerBack: () => () => {}, reportPhase: () => {} };

export const ActivityNavContext = createContext<ActivityNav>(noop);

export function useActivityNav(): ActivityNav {
  return useContext(ActivityNavContext);
}

/** Reports the phase to the frame whenever it changes. */
export function useActivityPhase(phase: string): void {
  const nav = useActivityNav();
  useEffect(() => { nav.reportPhase(phase); }, [nav, phase]);
}

/** Registers a back action while `back` is given; the latest action is always the one called. */
export function useBackAction(label: string | null, action: () => void): void {
  const nav = useActivityNav();
  const ref = useRef(action);
  ref.current = action;
  useEffect(() => {
    if (!label) return undefined;
    return nav.registerBack({ label, action: () => ref.current() });
  }, [nav, label]);
}

/** Sent by the frame when a protected measurement is left cleanly; its exercise listens. */
export const CLEAN_MEASUREMENT_EXIT_EVENT = 'lx-clean-measurement-exit';

// Markers an exercise puts on its elements; the frame's quiet surface hides or uses them.
export const LX_MARK = {
  enterFinish: 'data-lx-enter-finish',
  back: 'data-lx-back',
  activityHeading: 'data-lx-activity-heading',
  instruction: 'data-lx-instruction',
  runningChrome: 'data-lx-running-chrome',
  intro: 'data-lx-intro',
  /** The small note badge right after an activity heading. */
  note: 'data-lx-note',
  /** Anything else a quiet surface never shows (instruction lines, heading rows, previews). */
  quietHidden: 'data-lx-quiet-hidden',
  /** Shown in setup and result, hidden while the exercise runs. */
  activeHidden: 'data-lx-active-hidden',
} as const;
