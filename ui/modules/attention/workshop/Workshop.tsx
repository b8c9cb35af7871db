// The workshop frame of the longer picture exercises (follow-and-remember, find-the-change):
// a light card with a heading row (title and "Menü"), a subtitle, a progress line and the
// content. Inside the activity page the frame's own heading row, subtitle and progress line are
// left out (the page has its own controls), and in the active phases the card fills the screen.
import type { ReactNode } from 'react';
import { useActivityNav } from '../../../shell/activity';
import { mark } from '../parts';
import './workshop.css';

export interface WorkshopProps {
  title: string;
  subtitle?: string;
  progress?: string;
  children?: ReactNode;
  onHome: () => void;
  wide?: boolean;
  quiet?: boolean;
  compact?: boolean;
}

export function LXWorkshop({ title, subtitle, progress, children, onHome, wide = false, quiet = false, compact = false }: WorkshopProps) {
  const framed = useActivityNav().moduleKey !== '';
  const showHead = !framed && !quiet;
  const cls = ['lx-workshop', wide ? 'lx-workshop-wide' : '', compact ? 'lx-workshop-compact' : '', quiet ? 'lx-workshop-quiet' : '', framed ? 'lx-workshop-framed' : '']
    .filter(Boolean).join(' ');
  return (
    <section className={cls} aria-label={title}>
      {showHead ? (
        <>
          <div className="lx-workshop-head" {...mark('quietHidden')}>
            <h2 className="lx-workshop-title">{title}</h2>
            <button type="button" className="lx-workshop-button lx-workshop-secondary" aria-label="Egzersiz menüsüne dön" onClick={onHome}>Menü</button>
          </div>
          {subtitle ? <p className="lx-workshop-subtitle" {...mark('quietHidden')}>{subtitle}</p> : null}
          {progress ? <p className="lx-workshop-progress" {...mark('quietHidden')}>{progress}</p> : null}
        </>
      ) : null}
      <div className="lx-workshop-content">{children}</div>
    </section>
  );
}

/** The two button styles inside the workshop frame. */
export function WorkshopButton({ label, onClick, secondary = false, disabled = false, autoFocus = false, ariaLabel }: {
  label: string; onClick: () => void; secondary?: boolean; disabled?: boolean; autoFocus?: boolean; ariaLabel?: string;
}) {
  return (
    <button type="button" className={`lx-workshop-button ${secondary ? 'lx-workshop-secondary' : 'lx-workshop-primary'}`} disabled={disabled}
      autoFocus={autoFocus} aria-label={ariaLabel} onClick={onClick}>{label}</button>
  );
}
