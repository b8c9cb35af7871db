// The homework door on the student home and the homework card of the `homework` page.
// Both load through the homework part's one fetch, follow `lx-homework-state`, and read
// today's assignment from the stored answer so that they work offline too.
import { useCallback, useEffect, useReducer, useRef, useState } from 'react';
import type { StudentRecord } from '../store';
import type { HomeworkCore } from './homework';
import {
  HOMEWORK_REFRESH_MS, HOMEWORK_STATE_EVENT, MSG_UNKNOWN_ACTIVITY, activityLabel, doorText, todayView, type Assignment,
} from './homeworkRules';
import './homework.css';

export interface HomeworkWidgetProps {
  student: StudentRecord | null;
  setMod: (key: string) => void;
  page?: boolean;
  view?: string;
}

export interface BoundWidgetProps extends HomeworkWidgetProps {
  core: HomeworkCore;
  /** Module keys the shell can open; other codes are shown but cannot be started. */
  startable: (code: string) => boolean;
  /** The account's signed-in student id, or null. */
  signedIn: () => string | null;
}

export const MSG_QUEUED = 'Tamamladığın ödev cihazda kaydedildi; bağlantı kurulunca öğretmenine iletilecek.';
export const MSG_LOADING = 'Ödevlerin kontrol ediliyor…';
export const MSG_FAILED = 'Ödevler şu anda alınamıyor. Günlük programına devam edebilirsin.';
export const MSG_NONE = 'Bugün ödevin yok. Günlük çalışmanı tamamlayabilirsin.';

const visible = () => { try { return document.visibilityState !== 'hidden'; } catch { return true; } };
const online = () => { try { return navigator.onLine !== false; } catch { return true; } };

/** Load state of one widget: the fetch itself is shared by every widget. */
function useHomeworkLoad(core: HomeworkCore, studentId: string) {
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const current = useRef(studentId);
  current.current = studentId;

  const load = useCallback(() => {
    if (studentId === '') return;
    setLoading(true);
    core.refresh(studentId).then(
      () => { if (current.current === studentId) { setError(null); setLoading(false); } },
      (e: unknown) => {
        if (current.current !== studentId) return;
        const message = typeof (e as { message?: unknown })?.message === 'string' ? (e as { message: string }).message : MSG_FAILED;
        setError(message);
        setLoading(false);
      },
    );
  }, [core, studentId]);

  useEffect(() => {
    setError(null);
    load();
    const onFocus = () => load();
    const onState = () => redraw();
    window.addEventListener('online', onFocus);
    window.addEventListener('focus', onFocus);
    window.addEventListener(HOMEWORK_STATE_EVENT, onState);
    const timer = window.setInterval(() => { if (visible() && online()) load(); }, HOMEWORK_REFRESH_MS);
    return () => {
      current.current = '';
      window.removeEventListener('online', onFocus);
      window.removeEventListener('focus', onFocus);
      window.removeEventListener(HOMEWORK_STATE_EVENT, onState);
      window.clearInterval(timer);
    };
  }, [load]);

  return { loading, error };
}

/** A notebook with a tick: the homework door's picture. */
function HomeworkArt() {
  return (
    <svg className="lx-art lx-hw-art" viewBox="0 0 48 48" width="54" height="54" aria-hidden="true" focusable="false">
      <g fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round">
        <path fill="currentColor" fillOpacity=".16" stroke="none" d="M12 6h22l4 4v32H12z" />
        <path d="M12 6h22l4 4v32H12z" />
        <path d="M8 12h6M8 20h6M8 28h6M8 36h6" />
        <path d="M18 16h14M18 22h10" />
        <path d="M19 32l4 4 8-9" />
      </g>
    </svg>
  );
}

function HomeButton({ setMod }: { setMod: (key: string) => void }) {
  return <button type="button" className="lx-button lx-button-quiet lx-hw-home" data-lx-back="" onClick={() => setMod('home')}>← Ana sayfa</button>;
}

export function HomeworkWidget({ student, setMod, page, view, core, startable, signedIn }: BoundWidgetProps) {
  const studentId = student && student.id !== undefined && student.id !== null ? String(student.id) : '';
  const { loading, error } = useHomeworkLoad(core, studentId);
  const [open, setOpen] = useState(true);
  if (studentId === '') return null;

  const state = core.studentState(studentId);
  const today = todayView(state, core.today());
  const assignment = today.assignment && today.codes.length > 0 ? today.assignment : null;
  const catalog = state.data?.catalog ?? [];

  if (view === 'atelier-door') {
    const door = doorText(today, loading, error !== null);
    return (
      <button type="button" className={`lx-hw-door lx-hw-door-${door.status}`} data-lx-door="homework" data-lx-homework-status={door.status}
        onClick={() => setMod('homework')}>
        <span className="lx-hw-door-top">
          <span className="lx-hw-door-label">ÖDEVLER</span>
          <span className="lx-hw-door-badge" aria-live="polite">{door.badge}</span>
        </span>
        <span className="lx-hw-door-middle">
          <HomeworkArt />
          <span className="lx-hw-door-text">
            <span className="lx-hw-door-title">{door.title}</span>
            <span className="lx-hw-door-description">{door.description}</span>
          </span>
        </span>
        <span className="lx-hw-door-foot">
          <span className="lx-hw-door-action">{door.action} →</span>
          {error !== null && assignment && <span className="lx-hw-door-stored">Cihazdaki kayıt</span>}
        </span>
      </button>
    );
  }

  // The card: nothing without a signed-in account; the page keeps its way home.
  if (signedIn() === null) {
    return page ? <div className="lx-hw-card lx-hw-page"><HomeButton setMod={setMod} /></div> : null;
  }

  const start = (a: Assignment, code: string) => {
    if (code === 'daily') {
      if (core.beginDaily(studentId, a)) setMod('daily');
      return;
    }
    if (core.begin(studentId, a, code)) setMod(code);
  };

  let body;
  if (assignment) {
    const remaining = today.remaining.length;
    const summary = remaining > 0 ? `Ödevlerin var · ${remaining} çalışma` : 'Bugünkü ödevlerini tamamladın ✓';
    const listShown = page ? open : false;
    body = (
      <>
        <button type="button" className={remaining > 0 ? 'lx-hw-summary lx-hw-summary-open' : 'lx-hw-summary'}
          aria-expanded={page ? open : undefined} aria-controls={page ? 'lx-hw-list' : undefined}
          onClick={() => (page ? setOpen((o) => !o) : setMod('homework'))}>{summary}</button>
        {listShown && (
          <ul className="lx-hw-list" id="lx-hw-list">
            {today.codes.map((code) => {
              const done = today.done.has(code);
              const known = code === 'daily' || code === 'periph' || startable(code);
              const label = activityLabel(code, assignment, catalog);
              return (
                <li key={code}>
                  <button type="button" className={done ? 'lx-hw-item lx-hw-item-done' : 'lx-hw-item'} data-lx-homework-code={code}
                    disabled={done || code === 'periph' || !known} onClick={() => start(assignment, code)}>
                    {done ? '✓ ' : ''}{label}{!known && !done ? ` · ${MSG_UNKNOWN_ACTIVITY}` : ''}
                  </button>
                </li>
              );
            })}
          </ul>
        )}
        {error !== null && <p className="lx-hw-note">{MSG_FAILED}</p>}
      </>
    );
  } else if (loading) {
    body = <p className="lx-hw-status" role="status">{MSG_LOADING}</p>;
  } else if (error !== null) {
    body = <p className="lx-hw-status" role="status">{MSG_FAILED}</p>;
  } else {
    body = <p className="lx-hw-status" role="status">{MSG_NONE}</p>;
  }

  return (
    <section className={page ? 'lx-hw-card lx-hw-page' : 'lx-hw-card'} aria-labelledby="lx-hw-title">
      {page && <HomeButton setMod={setMod} />}
      <h2 id="lx-hw-title">Bugünkü çalışmaların</h2>
      {body}
      {state.queue.length > 0 && <p className="lx-hw-note lx-hw-queued">{MSG_QUEUED}</p>}
    </section>
  );
}
