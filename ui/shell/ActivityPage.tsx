// The full-page frame around every exercise: toolbar or quiet control strip, the
// exercise's navigation context, and the exit question of a protected measurement.
import { useCallback, useEffect, useId, useMemo, useRef, useState, type ReactNode } from 'react';
import { ActivityNavContext, type ActivityNav, type BackAction } from './activity';
import { frameTitle, isQuietSurface, type ModuleKey } from './moduleTable';
import { enterFinishes, findFinishControl, findOwnBackButton, finishLabel, isExposurePhase, isReadingPhase, phaseMode } from './quiet';
import { CLEAN_MEASUREMENT_EXIT_EVENT, MEASUREMENT_STATE_EVENT, measurementActive, type ShellPeers } from './peers';
import { hostBridge } from '../host/bridge';
import type { SessionRecord, StudentRecord } from '../store';

export const STRIP_HIDE_MS = 1800;

/** The toolbar's back button leads home; from the daily screen it says so (the screen has no back button of its own). */
function defaultBackLabel(moduleKey: ModuleKey): string {
  return moduleKey === 'daily' ? '← Ana sayfaya dön' : '← Çalışmalara dön';
}
const FULLSCREEN_UNSUPPORTED = 'Bu ortamda tam ekran desteklenmiyor. Uygulama penceresini büyütebilirsin.';

export interface ActivityPageProps {
  moduleKey: ModuleKey;
  setMod: (key: ModuleKey) => void;
  peers: ShellPeers;
  student?: StudentRecord | null;
  sessions?: SessionRecord[];
  children: ReactNode;
}

/**
 * What the frame tells the programme: a module opened for a student (study time; the
 * returned closer runs when the module or student changes), and an exercise phase
 * (the text exposure list). Filled in by the programme's own code.
 */
export const frameHooks: {
  onModuleEnter: ((moduleKey: ModuleKey, student: StudentRecord, sessions: SessionRecord[]) => (() => void) | void) | null;
  onExercisePhase: ((moduleKey: ModuleKey, phase: string) => void) | null;
} = { onModuleEnter: null, onExercisePhase: null };

function useMeasurementActive(peers: ShellPeers): boolean {
  const [active, setActive] = useState(() => measurementActive(peers));
  useEffect(() => {
    const sync = () => setActive(measurementActive(peers));
    sync();
    window.addEventListener(MEASUREMENT_STATE_EVENT, sync);
    return () => window.removeEventListener(MEASUREMENT_STATE_EVENT, sync);
  }, [peers]);
  return active;
}

function FullscreenToggle() {
  const mode = typeof window !== 'undefined' ? window.LXWindowMode : undefined;
  const [full, setFull] = useState(() => mode?.isFull() ?? false);
  const [failed, setFailed] = useState(false);
  useEffect(() => mode?.subscribe(setFull), [mode]);
  if (!mode || mode.native || hostBridge()) return null;
  const toggle = () => {
    setFailed(false);
    mode.toggle().catch(() => setFailed(true));
  };
  return (
    <span className="lx-fullscreen">
      <button type="button" className="lx-button lx-button-quiet" onClick={toggle}>{full ? 'Pencereye dön' : 'Tam ekran'}</button>
      {failed && <span className="lx-fullscreen-note" role="status">{FULLSCREEN_UNSUPPORTED}</span>}
    </span>
  );
}

interface ChoiceDialogProps {
  title?: string;
  text: string;
  stayLabel: string;
  leaveLabel: string;
  onStay: () => void;
  onLeave: () => void;
}

/**
 * A two-button question: the staying choice has the focus first, Tab moves between the
 * two buttons only, Escape stays.
 */
export function ChoiceDialog({ title, text, stayLabel, leaveLabel, onStay, onLeave }: ChoiceDialogProps) {
  const stayRef = useRef<HTMLButtonElement>(null);
  const leaveRef = useRef<HTMLButtonElement>(null);
  const id = useId();
  useEffect(() => { stayRef.current?.focus(); }, []);
  const onKeyDown = (e: React.KeyboardEvent) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      onStay();
      return;
    }
    if (e.key !== 'Tab') return;
    e.preventDefault();
    const next = document.activeElement === stayRef.current ? leaveRef.current : stayRef.current;
    next?.focus();
  };
  return (
    <div className="lx-modal-backdrop">
      <div className="lx-modal" role="alertdialog" aria-modal="true" aria-labelledby={title ? `${id}-t` : `${id}-d`}
        aria-describedby={title ? `${id}-d` : undefined} onKeyDown={onKeyDown}>
        {title && <h2 id={`${id}-t`}>{title}</h2>}
        <p id={`${id}-d`}>{text}</p>
        <div className="lx-modal-actions">
          <button type="button" ref={stayRef} className="lx-button" onClick={onStay}>{stayLabel}</button>
          <button type="button" ref={leaveRef} className="lx-button lx-button-quiet" onClick={onLeave}>{leaveLabel}</button>
        </div>
      </div>
    </div>
  );
}

export function ExitQuestion({ onStay, onLeave }: { onStay: () => void; onLeave: () => void }) {
  return (
    <ChoiceDialog title="Ölçümden çıkılsın mı?" text="Yarım kalan okuma tamamlanmış sayılmaz. Sorulara geçtiysen yanıtların korunur."
      stayLabel="Devam et" leaveLabel="Ölçümden çık" onStay={onStay} onLeave={onLeave} />
  );
}

export function LXActivityPage({ moduleKey, setMod, peers, student = null, sessions = [], children }: ActivityPageProps) {
  const quiet = isQuietSurface(moduleKey);
  const [back, setBack] = useState<BackAction | null>(null);
  const [phase, setPhase] = useState<string>('setup');
  const [questionOpen, setQuestionOpen] = useState(false);
  const [stripVisible, setStripVisible] = useState(false);
  const measuring = useMeasurementActive(peers);
  const bodyRef = useRef<HTMLDivElement>(null);
  const stripRef = useRef<HTMLDivElement>(null);
  const hideTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const reading = isReadingPhase(moduleKey, phase);

  const nav = useMemo<ActivityNav>(() => ({
    moduleKey,
    registerBack(next) {
      setBack(next);
      return () => setBack((cur) => (cur === next ? null : cur));
    },
    reportPhase(p) { setPhase(typeof p === 'string' ? p : 'setup'); },
  }), [moduleKey]);

  // A new module starts at the top, and the window may have changed mode meanwhile.
  useEffect(() => {
    try { window.scrollTo(0, 0); } catch { /* not every environment scrolls */ }
    window.LXWindowMode?.refresh().catch(() => {});
  }, [moduleKey]);

  const sessionsRef = useRef(sessions);
  sessionsRef.current = sessions;
  const studentId = student ? String(student.id) : null;
  useEffect(() => {
    if (!student || !frameHooks.onModuleEnter) return undefined;
    let close: (() => void) | void;
    try { close = frameHooks.onModuleEnter(moduleKey, student, sessionsRef.current); } catch { close = undefined; }
    return () => { try { close?.(); } catch { /* closing is best effort */ } };
    // Re-entered only when the module or the student changes.
  }, [moduleKey, studentId]);
  useEffect(() => {
    if (!isExposurePhase(phase) || !frameHooks.onExercisePhase) return;
    try { frameHooks.onExercisePhase(moduleKey, phase); } catch { /* the exercise goes on */ }
  }, [moduleKey, phase]);

  const latest = useRef({ back, measuring, questionOpen, reading, setMod });
  latest.current = { back, measuring, questionOpen, reading, setMod };

  const goBack = useCallback(() => {
    const { back: b, measuring: m, setMod: go } = latest.current;
    if (m) { setQuestionOpen(true); return; }
    if (b) { b.action(); return; }
    const own = findOwnBackButton(bodyRef.current);
    if (own) { own.click(); return; }
    go('home');
  }, []);

  const finish = useCallback(() => {
    findFinishControl(bodyRef.current)?.click();
  }, []);

  // The exercise screen takes the keyboard when its reading begins, so Enter reaches us.
  useEffect(() => {
    if (reading) bodyRef.current?.focus({ preventScroll: true });
  }, [reading]);

  useEffect(() => {
    if (!quiet) return undefined;
    const onKey = (e: KeyboardEvent) => {
      const cur = latest.current;
      if (e.key === 'Escape') {
        if (e.defaultPrevented || e.isComposing) return;
        e.preventDefault();
        if (cur.questionOpen) setQuestionOpen(false);
        else goBack();
        return;
      }
      if (enterFinishes(e, { readingPhase: cur.reading, questionOpen: cur.questionOpen }) && !e.defaultPrevented) {
        const control = findFinishControl(bodyRef.current);
        if (control) { e.preventDefault(); control.click(); }
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [quiet, goBack]);

  // Only a real pointer reveals the strip: touch input never does.
  const scheduleHide = useCallback(() => {
    clearTimeout(hideTimer.current);
    hideTimer.current = setTimeout(() => {
      if (stripRef.current?.contains(document.activeElement)) return;
      setStripVisible(false);
    }, STRIP_HIDE_MS);
  }, []);
  useEffect(() => {
    if (!quiet) return undefined;
    const onMove = (e: PointerEvent) => {
      if (e.pointerType === 'touch') return;
      setStripVisible(true);
      scheduleHide();
    };
    window.addEventListener('pointermove', onMove, { passive: true });
    return () => {
      window.removeEventListener('pointermove', onMove);
      clearTimeout(hideTimer.current);
    };
  }, [quiet, scheduleHide]);

  const leaveMeasurement = () => {
    setQuestionOpen(false);
    window.dispatchEvent(new CustomEvent(CLEAN_MEASUREMENT_EXIT_EVENT, { detail: { moduleKey } }));
  };

  const mode = quiet ? phaseMode(phase) : undefined;
  const backLabel = measuring ? 'Ölçüm devam ediyor' : back?.label ?? defaultBackLabel(moduleKey);

  return (
    <ActivityNavContext.Provider value={nav}>
      <div className={quiet ? 'lx-activity lx-quiet' : 'lx-activity'} data-lx-module={moduleKey} data-lx-mode={mode} data-lx-phase={phase}>
        {!quiet && (
          <div className="lx-activity-toolbar">
            <button type="button" className="lx-button lx-button-quiet" disabled={measuring}
              onClick={() => (back ? back.action() : setMod('home'))}>{backLabel}</button>
            <h1 className="lx-activity-title">{frameTitle(moduleKey)}</h1>
            <FullscreenToggle />
          </div>
        )}
        {quiet && (
          <div ref={stripRef} className="lx-quiet-strip" role="toolbar" aria-label="Çalışma kontrolleri"
            data-visible={stripVisible ? 'true' : 'false'}
            onFocus={() => { setStripVisible(true); clearTimeout(hideTimer.current); }}
            onBlur={(e) => { if (!stripRef.current?.contains(e.relatedTarget as Node | null)) scheduleHide(); }}>
            <button type="button" className="lx-strip-button" aria-label="Çalışmadan geri dön (Esc)" title="Çalışmadan geri dön (Esc)" onClick={goBack}>←</button>
            {reading && (
              <button type="button" className="lx-strip-button" aria-label={finishLabel(moduleKey)} title={finishLabel(moduleKey)} onClick={finish}>✓</button>
            )}
          </div>
        )}
        <div ref={bodyRef} className="lx-activity-body" tabIndex={-1}>
          {children}
        </div>
        {questionOpen && <ExitQuestion onStay={() => setQuestionOpen(false)} onLeave={leaveMeasurement} />}
      </div>
    </ActivityNavContext.Provider>
  );
}
