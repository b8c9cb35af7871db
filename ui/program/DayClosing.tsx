// The closing card of a completed programme day: a short note, its art and the actions
// the daily screen passes (the next-day button or a line of text).
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { persistentStore, type GuardedStore } from '../store';
import { DEFAULT_TAG, closingSeen, markClosingSeen, resolveClosingMessage, type ClosingMessage, type DayEvidence } from './closing';
import './daily.css';

function prefersReducedMotion(): boolean {
  try { return typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches; } catch { return false; }
}

const CONFETTI: ReadonlyArray<[number, number, string, number]> = [
  [18, 20, '#e0a43a', 20], [46, 10, '#2f6f6a', -30], [150, 14, '#d86a5a', 45], [178, 30, '#6b8fd6', -15],
  [30, 52, '#6b8fd6', 60], [168, 62, '#e0a43a', -50], [70, 6, '#d86a5a', 10], [128, 4, '#2f6f6a', 70],
];

/** Open book with a star medal; "2×" on the medal or three ticked circles for the celebrations. */
export function ClosingArt({ art }: { art: string }) {
  const celebrate = art === 'double' || art === 'triple';
  const height = art === 'triple' ? 170 : 140;
  return (
    <svg className="lx-closing-art" viewBox={`0 0 200 ${height}`} width="200" height={height} aria-hidden="true" focusable="false">
      {celebrate && CONFETTI.map(([x, y, c, r], i) => (
        <rect key={i} className="lx-confetti" x={x} y={y} width="8" height="4" rx="1" fill={c} transform={`rotate(${r} ${x + 4} ${y + 2})`} />
      ))}
      <path d="M28 70c22-10 48-10 72 4v56c-24-14-50-14-72-4z" fill="#fffdf8" stroke="#2f6f6a" strokeWidth="3" strokeLinejoin="round" />
      <path d="M172 70c-22-10-48-10-72 4v56c24-14 50-14 72-4z" fill="#fffdf8" stroke="#2f6f6a" strokeWidth="3" strokeLinejoin="round" />
      <path d="M40 86c14-5 30-5 48 2M40 98c14-5 30-5 48 2M112 88c18-7 34-7 48-2M112 100c18-7 34-7 48-2" stroke="#b9c9c6" strokeWidth="2" fill="none" strokeLinecap="round" />
      <circle cx="100" cy="44" r="26" fill="#e0a43a" stroke="#b7802a" strokeWidth="3" />
      {art === 'double'
        ? <text x="100" y="53" textAnchor="middle" fontSize="24" fontWeight="700" fill="#fffdf8">2×</text>
        : <path d="M100 28l4.7 9.6 10.6 1.5-7.7 7.5 1.8 10.5-9.4-5-9.4 5 1.8-10.5-7.7-7.5 10.6-1.5z" fill="#fffdf8" />}
      {art === 'triple' && [64, 100, 136].map((cx) => (
        <g key={cx} className="lx-closing-tick">
          <circle cx={cx} cy="152" r="12" fill="#2f6f6a" />
          <path d={`M${cx - 5.5} 152l4 4 7-8`} stroke="#fffdf8" strokeWidth="2.8" fill="none" strokeLinecap="round" strokeLinejoin="round" />
        </g>
      ))}
    </svg>
  );
}

export interface DayClosingProps {
  evidence: DayEvidence;
  actions?: ReactNode;
  store?: GuardedStore;
}

/** The card of a completed day. The note is stored on first showing and reused on every revisit. */
export function LXDayClosing({ evidence, actions, store = persistentStore }: DayClosingProps) {
  const message: ClosingMessage = useMemo(() => resolveClosingMessage(evidence, store), [evidence.studentId, evidence.day, store]);
  const ref = useRef<HTMLElement>(null);
  const [animate, setAnimate] = useState(false);
  const reduced = useMemo(prefersReducedMotion, []);

  useEffect(() => {
    const el = ref.current;
    if (!el) return undefined;
    try { el.scrollIntoView({ behavior: reduced ? 'auto' : 'smooth', block: 'nearest' }); } catch { /* scrolling is a courtesy */ }
    if (closingSeen(evidence, store)) return undefined;
    const reveal = () => {
      markClosingSeen(evidence, store);
      if (!reduced) setAnimate(true);
    };
    if (reduced || typeof IntersectionObserver !== 'function') { reveal(); return undefined; }
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((e) => e.isIntersecting && e.intersectionRatio >= 0.25)) {
        observer.disconnect();
        reveal();
      }
    }, { threshold: [0.25] });
    observer.observe(el);
    return () => observer.disconnect();
  }, [evidence.studentId, evidence.day, store, reduced]);

  const label = `${evidence.day}. günün notu`;
  return (
    <section ref={ref} className="lx-closing" data-tone={message.tone} data-art={message.art} data-message={message.id}
      data-animate={animate ? 'true' : 'false'} aria-label={label}>
      <ClosingArt art={message.art} />
      <p className="lx-closing-label">
        <span>{`${evidence.day}. gün`}</span>
        {message.tag && message.tag !== DEFAULT_TAG && <span className="lx-closing-tag">{message.tag}</span>}
      </p>
      <h2 className="lx-closing-title">{message.title}</h2>
      <p className="lx-closing-text">{message.text}</p>
      {message.note && <p className="lx-closing-note">{message.note}</p>}
      <p className="lx-closing-footer">{message.footer}</p>
      {actions && <div className="lx-closing-actions">{actions}</div>}
    </section>
  );
}
