// Small pieces every reading exercise is built from: speed slider, text picker with the
// programme lock, the programme's start card and the stop button.
import { useEffect, useId, useMemo } from 'react';
import { LX_MARK, useBackAction } from '../../shell/activity';
import { sessionStore } from '../../store';
import type { ListedText } from '../../content';
import { wpmSliderRange } from './pacing';
import { ROUTE, isProgrammeMode, isTextLocked, routeText, routeTextIndex, wrapIndex } from './route';

export function WpmSlider({ wpm, setWpm, max }: { wpm: number; setWpm: (v: number) => void; max?: number | null }) {
  const range = wpmSliderRange(max);
  const id = useId();
  return (
    <div className="lx-wpm-slider">
      <label htmlFor={id} className="lx-field-label">Okuma Hızı (KDK)</label>
      <div className="lx-wpm-row">
        <input id={id} type="range" min={range.min} max={range.max} step={range.step} value={wpm}
          onChange={(e) => setWpm(Number(e.target.value))} />
        <output htmlFor={id} className="lx-wpm-value">{`${wpm} KDK`}</output>
      </div>
      {range.presets.length > 0 && (
        <div className="lx-wpm-presets" role="group" aria-label="Hazır hızlar">
          {range.presets.map((p) => (
            <button key={p.label} type="button" className={p.wpm === wpm ? 'lx-chip lx-chip-on' : 'lx-chip'}
              aria-pressed={p.wpm === wpm} onClick={() => setWpm(p.wpm)}>{`${p.label} · ${p.wpm}`}</button>
          ))}
        </div>
      )}
    </div>
  );
}

function entryMark(t: ListedText): string {
  if (t.isCustom === true || t.manualPoolRole === 'teacher_custom') return ' ✏️';
  if (t.manualPoolRole === 'starter') return ' · başlangıç';
  if (t.manualPoolRole === 'completed_daily') return ' · tamamlandı';
  return '';
}

export interface TextPickerProps {
  texts: readonly ListedText[];
  index: number | null;
  setIndex: (i: number) => void;
  /** A position the screen itself fixed (a replacement text of a measurement). */
  lockOverride?: number | null;
}

/** The position the programme fixed for this list, or null when the student may choose. */
export function lockedTextPosition(length: number, override?: number | null): number | null {
  if (length <= 0 || !isTextLocked(sessionStore)) return null;
  return wrapIndex(typeof override === 'number' ? override : routeTextIndex(sessionStore), length);
}

export function TextPicker({ texts, index, setIndex, lockOverride = null }: TextPickerProps) {
  const id = useId();
  const length = texts.length;
  const locked = useMemo(() => lockedTextPosition(length, lockOverride), [length, lockOverride]);
  useEffect(() => {
    if (locked !== null && locked !== index) setIndex(locked);
  }, [locked, index, setIndex]);

  if (locked !== null) {
    return (
      <div className="lx-text-picker lx-text-locked">
        <span className="lx-field-label">Bugünün metni</span>
        <strong className="lx-text-title">{texts[locked]?.title}</strong>
      </div>
    );
  }
  const open = texts.filter((t) => typeof t.manualPoolRole === 'string' && t.manualPoolRole !== '').length;
  return (
    <div className="lx-text-picker">
      <label htmlFor={id} className="lx-field-label">{open > 0 ? 'Açık Metinler' : 'Metin'}</label>
      {open > 0 && <span className="lx-text-count">{`${length} metin açık`}</span>}
      <select id={id} value={index === null || index < 0 || index >= length ? '' : String(index)}
        onChange={(e) => { if (e.target.value !== '') setIndex(Number(e.target.value)); }}>
        {(index === null || index < 0 || index >= length) && <option value="">Metin seç…</option>}
        {texts.map((t, i) => (
          <option key={`${i}-${t.title}`} value={String(i)}>{`${i === index ? '✓ ' : ''}${t.title}${entryMark(t)}`}</option>
        ))}
      </select>
    </div>
  );
}

/** The programme's start card; outside programme mode nothing. */
export function LXIntroGuide({ firstStep }: { firstStep?: string }) {
  if (!isProgrammeMode(sessionStore)) return null;
  const name = routeText(ROUTE.stepName) || routeText(ROUTE.currentName) || 'Bugünkü çalışma';
  const instruction = routeText(ROUTE.instruction) || firstStep || 'Çalışmayı yönergeye göre tamamla.';
  return (
    <section className="lx-intro-guide" aria-label="Sıradaki çalışma">
      <span className="lx-intro-guide-kicker">Sıradaki çalışma</span>
      <strong className="lx-intro-guide-name">{name}</strong>
      <p>{instruction}</p>
    </section>
  );
}

export function stopLabel(text?: string): string {
  const bare = (text ?? '').replace(/[⏹▶⏸]\uFE0F?/gu, '').trim();
  return bare === '' ? 'Durdur' : bare;
}

export function ReadingStopButton({ onClick, label }: { onClick: () => void; label?: string }) {
  return (
    <div className="lx-stop-row" {...{ [LX_MARK.runningChrome]: '' }}>
      <button type="button" className="lx-button lx-button-quiet" onClick={onClick}>{stopLabel(label)}</button>
    </div>
  );
}

/** Five school years, 4 to 8. */
export function YearButtons({ year, setYear, note }: { year: number; setYear: (y: number) => void; note: string }) {
  return (
    <div className="lx-years">
      <span className="lx-field-label">Öğrencinin Sınıf Seviyesi</span>
      <div className="lx-year-row" role="group" aria-label="Sınıf">
        {[4, 5, 6, 7, 8].map((g) => (
          <button key={g} type="button" className={g === year ? 'lx-chip lx-chip-on' : 'lx-chip'} aria-pressed={g === year}
            onClick={() => setYear(g)}>{`${g}. Sınıf`}</button>
        ))}
      </div>
      <p className="lx-note-line">{note}</p>
    </div>
  );
}

/**
 * The way on from an end screen: back to the programme inside a programme step, else to
 * the home. Not marked as a back button, so a quiet surface shows it; Escape presses it too.
 */
export function EndWayOn({ setMod }: { setMod: (key: string) => void }) {
  const programme = isProgrammeMode();
  const label = programme ? 'Programa dön' : 'Ana sayfaya dön';
  const go = () => setMod(programme ? 'daily' : 'home');
  useBackAction(label, go);
  return (
    <div className="lx-actions lx-end-actions">
      <button type="button" className="lx-button" data-lx-way-on="" onClick={go}>{label}</button>
    </div>
  );
}
