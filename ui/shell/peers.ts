// The shell's view of objects other parts of the interface layer install on the window.
// Each may be absent (its part has not started, or runs without it); every call is
// guarded so that a peer's fault cannot stop navigation.

export interface MeasurementActive { studentId?: string; phase?: string }

export interface MeasurementFlowPeer {
  blocks(next: string): boolean;
  notify(): void;
  getActive(): MeasurementActive | null;
}

export interface HomeworkPeer {
  getActive(): unknown;
  exit(): void;
}

export interface ShellPeers {
  measurement(): MeasurementFlowPeer | null;
  homework(): HomeworkPeer | null;
}

declare global {
  interface Window {
    LXMeasurementFlow?: MeasurementFlowPeer;
    LXHomework?: HomeworkPeer;
  }
}

export function windowPeers(win: Window = window): ShellPeers {
  return {
    measurement: () => {
      const m = win.LXMeasurementFlow;
      return m && typeof m.blocks === 'function' ? m : null;
    },
    homework: () => {
      const h = win.LXHomework;
      return h && typeof h.getActive === 'function' ? h : null;
    },
  };
}

export const MEASUREMENT_STATE_EVENT = 'lx-measurement-state';
export const HOMEWORK_STATE_EVENT = 'lx-homework-state';
export { CLEAN_MEASUREMENT_EXIT_EVENT } from './activity';

/** True while a protected measurement is reading or answering its questions. */
export function measurementActive(peers: ShellPeers): boolean {
  try {
    const phase = peers.measurement()?.getActive()?.phase;
    return phase === 'reading' || phase === 'quiz';
  } catch { return false; }
}

export function homeworkActive(peers: ShellPeers): boolean {
  try { return !!peers.homework()?.getActive(); } catch { return false; }
}

export function exitHomework(peers: ShellPeers): void {
  try { peers.homework()?.exit(); } catch { /* the homework part reports its own faults */ }
}
