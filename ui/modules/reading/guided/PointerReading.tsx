// Guided reading: a moving window over word groups on the natural rows, inside the
// comprehension loop. Rows are measured against the exercise's width and re-measured when
// it changes; a re-wrap during the run goes on from the group holding the current word.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactElement } from 'react';
import { flushSync } from 'react-dom';
import { LX_MARK, useActivityPhase, useBackAction } from '../../../shell/activity';
import { sessionStore, turkishShortDate } from '../../../store';
import type { ListedText } from '../../../content';
import { readingWpm, secondsOf, textWordCount } from '../pacing';
import { LXIntroGuide, TextPicker, WpmSlider } from '../controls';
import { ROUTE, initialTextIndex, isProgrammeMode, smartInitialGroupSize, smartInitialWpm } from '../route';
import { levelOf } from '../programLinks';
import { moduleTexts, paragraphs, sessionGrade } from '../texts';
import { startPacedRun, type FrameClock, type PacedRun } from '../pacedRun';
import type { ReadingModuleProps } from '../BlockReading';
import { FinishButton, LoopScreens, saveAndMoveOn, useComprehensionLoop, type LoopPhase } from './loop';
import { STYLES, guideStrength, pointerDisplayLines, pointerGroupMs, pointerGuidedLayout, pointerRowWidth, windowLook, type GuideStyle, type GuidedUnit } from './rules';
import { canvasMeasure, fontFamilyOf, useElementWidth } from './measure';

type Phase = 'setup' | LoopPhase | 'running';

export interface GuidedProps extends ReadingModuleProps { clock?: FrameClock; random?: () => number }

/** First word number of every unit, for carrying the place across a re-wrap. */
function wordStarts(units: readonly GuidedUnit[]): number[] {
  const out: number[] = [];
  let n = 0;
  for (const u of units) { out.push(n); n += u.words; }
  return out;
}

export function PointerReading({ setMod, grade, addSession, customTexts, student, sd, clock, random = Math.random }: GuidedProps) {
  const programme = isProgrammeMode();
  const texts = useMemo(() => moduleTexts(grade, customTexts, student, sd), [grade, customTexts, student, sd]);
  const [index, setIndex] = useState(() => initialTextIndex());
  const [wpm, setWpm] = useState(() => smartInitialWpm('text', 150));
  const [size, setSize] = useState(() => Math.min(3, smartInitialGroupSize(ROUTE.groupSize, 2)));
  const [style, setStyle] = useState<GuideStyle>('window');
  const strength = useMemo(() => guideStrength(sessionStore.get('smart_pointer_strength')), []);
  const [phase, setPhase] = useState<Phase>('setup');
  const [current, setCurrent] = useState(0);
  const [times, setTimes] = useState<{ startedAt: number; endedAt: number } | null>(null);
  const run = useRef<PacedRun | null>(null);
  const readStart = useRef(Number.NaN);
  const saved = useRef(false);
  const pageRef = useRef<HTMLDivElement>(null);
  const stageRef = useRef<HTMLDivElement>(null);

  const text: ListedText | undefined = texts[index] ?? texts[0];
  const paras = useMemo(() => paragraphs(text), [text]);
  const { loop, setLoop, rounds } = useComprehensionLoop(text, random);
  const usedStyle: GuideStyle = programme ? 'window' : style;

  const width = useElementWidth(pageRef, 880);
  const rows = useMemo(() => {
    const measure = canvasMeasure(`600 18px ${fontFamilyOf(pageRef.current)}`);
    return pointerDisplayLines(paras, pointerRowWidth(width), measure);
  }, [paras, width]);
  const units = useMemo(() => pointerGuidedLayout(rows, size), [rows, size]);

  useActivityPhase(phase);
  const toSetup = () => { run.current?.stop(); run.current = null; setPhase('setup'); };
  useBackAction(phase === 'running' ? 'Okumayı bitir' : phase === 'setup' ? null : '← Ayarlara dön', toSetup);
  useEffect(() => () => run.current?.stop(), []);

  const speedRef = useRef(wpm);
  speedRef.current = wpm;
  const finish = (endedAt: number) => {
    run.current?.stop();
    run.current = null;
    const startedAt = Number.isNaN(readStart.current) ? endedAt : readStart.current;
    flushSync(() => { setTimes({ startedAt, endedAt }); setPhase('retell'); });
  };
  /** Runs the units from `from` on; `spent` ms of the first one have already been shown. */
  const runFrom = (list: readonly GuidedUnit[], from: number, spent = 0) => {
    run.current?.stop();
    run.current = startPacedRun({
      count: list.length - from, clock,
      unitMs: (k) => {
        const full = pointerGroupMs(list[from + k].text, speedRef.current);
        return k === 0 ? Math.max(1, full - spent) : full;
      },
      onStart: (ts) => { if (Number.isNaN(readStart.current)) readStart.current = ts; },
      onGroup: (k) => flushSync(() => setCurrent(from + k)),
      onEnd: (_s, endedAt) => finish(endedAt),
    });
  };

  // A re-wrap during the run: carry on from the group that holds the current word.
  const shownUnits = useRef(units);
  const currentRef = useRef(current);
  // The unit the running scheduler began with, to find the current unit among its own.
  const runBase = useRef(0);
  currentRef.current = current;
  useEffect(() => {
    const before = shownUnits.current;
    shownUnits.current = units;
    if (phase !== 'running' || before === units || !run.current || units.length === 0) return;
    // A new width that wraps the rows the same way changes nothing.
    if (before.length === units.length && before.every((u, i) => u.text === units[i].text && u.lineIndex === units[i].lineIndex)) return;
    const r = run.current;
    const k = currentRef.current - runBase.current;
    const unitStart = r.startedAt + (r.unitStarts[k] ?? 0);
    const spent = Number.isFinite(unitStart) ? Math.max(0, (clock ? clock.now() : performance.now()) - unitStart) : 0;
    const word = wordStarts(before)[currentRef.current] ?? 0;
    const starts = wordStarts(units);
    let at = starts.findIndex((s, i) => s <= word && word < s + units[i].words);
    if (at < 0) at = 0;
    // The group that now holds the current word keeps the time already spent on it.
    runBase.current = at;
    setCurrent(at);
    runFrom(units, at, spent);
  }, [units]);

  useLayoutEffect(() => {
    if (phase !== 'running') return;
    const el = stageRef.current;
    const row = el?.querySelector<HTMLElement>('[data-lx-row-current="true"]');
    if (!el || !row) return;
    el.scrollTop = Math.max(0, row.offsetTop + row.offsetHeight / 2 - el.clientHeight / 2);
  }, [current, phase, rows]);

  const startReading = () => {
    if (units.length === 0) return;
    readStart.current = Number.NaN;
    saved.current = false;
    setTimes(null);
    // No group is lit until the frame that anchors the run draws the first one.
    setCurrent(-1);
    setPhase('running');
    shownUnits.current = units;
    runBase.current = 0;
    runFrom(units, 0);
  };

  const words = textWordCount(text);
  const speed = times && times.endedAt > times.startedAt ? readingWpm(words, times.endedAt - times.startedAt) : 0;
  const save = (pct: number | null) => {
    if (saved.current || !times || !text) return;
    saved.current = true;
    const now = Date.now();
    saveAndMoveOn({
      id: now, date: turkishShortDate(now), module: 'Pointer Dorad', wpm: speed, grade: sessionGrade(text, grade), title: text.title,
      comp: pct, comprehension: pct, seconds: secondsOf(times.endedAt - times.startedAt), wordCount: words, color: levelOf(speed).color,
      targetWpm: wpm, visualGroupSize: size, chunkSize: size, guideMode: usedStyle === 'window' ? 'window' : 'legacy_pointer',
      guideStrength: strength, automaticGroupSetting: programme,
      prediction: loop.prediction, retell: loop.retell, retellWords: loop.retellWords, selectedKeywords: loop.selectedKw.slice(),
    }, addSession, setMod);
  };

  const look = windowLook(strength);
  const currentUnit = units[current];

  let body: ReactElement | null = null;
  if (phase === 'running') {
    body = (
      <div className="lx-guided-run">
        <div ref={stageRef} className={`lx-guided-stage lx-guided-${usedStyle}`}>
          {rows.map((row, li) => {
            const isCurrentRow = currentUnit?.lineIndex === li;
            const passed = currentUnit ? li < currentUnit.lineIndex : false;
            const rowUnits = units.filter((u) => u.lineIndex === li);
            return (
              <div key={li} className={`lx-guided-row${isCurrentRow ? ' lx-guided-row-current' : ''}${passed ? ' lx-guided-row-passed' : ''}`}
                data-lx-row-current={isCurrentRow ? 'true' : undefined}>
                {usedStyle === 'arrow' && <span className="lx-guided-arrow" aria-hidden="true">{isCurrentRow ? '▶' : ''}</span>}
                {row === '' ? '\u00a0' : usedStyle === 'window' ? rowUnits.map((u) => {
                  const on = u.index === current;
                  return (
                    <span key={u.index}>{u.groupIndex > 0 ? ' ' : ''}<span className={`lx-guided-unit${on ? ' lx-guided-unit-current' : ''}`} data-lx-unit-current={on ? 'true' : undefined}
                      style={on
                        ? { background: `rgba(47,111,106,${look.background.toFixed(3)})`, outline: `2px solid rgba(47,111,106,${look.outline.toFixed(3)})` }
                        : { opacity: look.others }}>{u.text}</span></span>
                  );
                }) : <span className="lx-guided-text">{row}</span>}
              </div>
            );
          })}
        </div>
        <FinishButton onClick={() => finish(clock ? clock.now() : performance.now())} />
      </div>
    );
  } else if (phase !== 'setup' && text) {
    body = (
      <LoopScreens phase={phase} setPhase={setPhase} text={text} loop={loop} setLoop={setLoop} rounds={rounds} clock={clock}
        onReady={startReading} wpm={speed} onSave={save} />
    );
  }

  return (
    <div ref={pageRef} className="lx-guided-page">
      {body ?? (
        <section className="lx-reading-card" aria-labelledby="lx-pointer-title">
          <LXIntroGuide firstStep="Hareketli pencereyi izleyerek kelime gruplarını bölmeden soldan sağa oku." />
          <h2 id="lx-pointer-title" {...{ [LX_MARK.activityHeading]: '' }}>{usedStyle === 'window' ? '▣ Rehberli Okuma — Rehberli Pencere' : '👆 Rehberli Okuma'}</h2>
          <p className="lx-note-badge" {...{ [LX_MARK.note]: '' }}>
            {usedStyle === 'window' ? '🔬 Bölünmeyen kelime grupları · doğal satırda hareketli dikkat penceresi' : '🔬 Parmak rehberi tekniği · Anlama destekli okuma döngüsü'}
          </p>
          {texts.length === 0 ? <p role="alert">Bu seviyede açık metin yok.</p> : <TextPicker texts={texts} index={index} setIndex={setIndex} />}
          {programme ? (
            <p className="lx-tempo-line">{`Bugünkü tempo: ${size} kelimelik bölünmeyen pencere · ${wpm} KDK`}</p>
          ) : (
            <>
              <WpmSlider wpm={wpm} setWpm={setWpm} />
              <span className="lx-field-label">Rehberli Okuma Stili</span>
              <div className="lx-group-size" role="group" aria-label="Rehberli Okuma Stili">
                {STYLES.map((s) => (
                  <button key={s.key} type="button" className={style === s.key ? 'lx-chip lx-chip-on' : 'lx-chip'} aria-pressed={style === s.key}
                    onClick={() => setStyle(s.key)}>{s.label}</button>
                ))}
              </div>
              {style === 'window' && (
                <>
                  <span className="lx-field-label">Pencere Kelime Grubu</span>
                  <div className="lx-group-size" role="group" aria-label="Pencere Kelime Grubu">
                    {[1, 2, 3].map((n) => (
                      <button key={n} type="button" className={size === n ? 'lx-chip lx-chip-on' : 'lx-chip'} aria-pressed={size === n}
                        onClick={() => setSize(n)}>{`${n} kelime`}</button>
                    ))}
                  </div>
                </>
              )}
            </>
          )}
          {text && units.length === 0 && <p role="alert">Bu metin boş; başka bir metin seç.</p>}
          <div className="lx-actions">
            <button type="button" className="lx-button" disabled={!text || units.length === 0} onClick={() => setPhase('predict')}>▶ Başlat → Öngörü</button>
          </div>
        </section>
      )}
    </div>
  );
}
