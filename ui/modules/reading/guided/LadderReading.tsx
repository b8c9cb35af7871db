// Speed ladder: a moving window through the text twice while the tempo rises by a fifth
// every 30 s of visible running time, up to the student's target. Every display frame is a
// tick of the credit loop; hidden time counts for nothing.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { LX_MARK, useActivityPhase, useBackAction } from '../../../shell/activity';
import { turkishShortDate } from '../../../store';
import type { ListedText } from '../../../content';
import { smartReadingTempoLimit } from '../../../program/plan';
import { getGradeBand } from '../../../program/levels';
import { TextPicker, WpmSlider, LXIntroGuide } from '../controls';
import { ROUTE, initialTextIndex, isProgrammeMode, smartInitialGroupSize, smartInitialWpm } from '../route';
import { moduleTexts, paragraphs, sessionGrade } from '../texts';
import { textWordCount } from '../pacing';
import { levelOf } from '../programLinks';
import { startFrameRun, type FrameRun } from '../pacedRun';
import { FinishButton, saveAndMoveOn } from './loop';
import {
  createLadderRun, ladderScrollTarget, ladderTarget, ladderTempo, ladderTick, pointerDisplayLines, pointerGuidedLayout, type LadderRun,
} from './rules';
import { canvasMeasure, fontFamilyOf } from './measure';
import type { GuidedProps } from './PointerReading';

type Phase = 'setup' | 'running' | 'result';

function numberOr(v: unknown): number | null {
  const n = Number(v);
  return Number.isFinite(n) && n > 0 ? n : null;
}

/** Hidden since the last tick: the next tick is discarded, so no hidden time is counted. */
function visibilityWatch() {
  let hiddenSeen = typeof document !== 'undefined' && document.hidden;
  const on = () => { if (document.hidden) hiddenSeen = true; };
  if (typeof document !== 'undefined') document.addEventListener('visibilitychange', on);
  return {
    visibleSinceLastTick() {
      const visible = !(typeof document !== 'undefined' && document.hidden) && !hiddenSeen;
      hiddenSeen = typeof document !== 'undefined' && document.hidden;
      return visible;
    },
    dispose() { if (typeof document !== 'undefined') document.removeEventListener('visibilitychange', on); },
  };
}

export function LadderReading({ setMod, grade, addSession, customTexts, student, sd, clock }: GuidedProps) {
  const programme = isProgrammeMode();
  const ceiling = smartReadingTempoLimit(student);
  const band = getGradeBand(student?.grade ?? grade, null);
  const target = ladderTarget(numberOr(student?.targetWpm), numberOr(band?.target), ceiling);
  const texts = useMemo(() => moduleTexts(grade, customTexts, student, sd), [grade, customTexts, student, sd]);
  const [index, setIndex] = useState(() => initialTextIndex());
  const [base, setBaseRaw] = useState(() => Math.min(target, smartInitialWpm('text', 150)));
  const setBase = (v: number) => setBaseRaw(Math.min(target, v));
  const size = useMemo(() => smartInitialGroupSize(ROUTE.groupSize, 2), []);
  const [phase, setPhase] = useState<Phase>('setup');
  const [view, setView] = useState({ index: 0, pass: 1, tempo: base });
  const [final, setFinal] = useState<{ tempo: number } | null>(null);
  const runRef = useRef<LadderRun | null>(null);
  const frames = useRef<FrameRun | null>(null);
  const watch = useRef<ReturnType<typeof visibilityWatch> | null>(null);
  const saved = useRef(false);
  const area = useRef<HTMLDivElement>(null);

  const text: ListedText | undefined = texts[index] ?? texts[0];
  const paras = useMemo(() => paragraphs(text), [text]);
  // Rows follow the window's width when the exercise opens.
  const [layoutWidth] = useState(() => (typeof window !== 'undefined' ? window.innerWidth : 1280));
  const rows = useMemo(() => pointerDisplayLines(paras, Math.max(280, layoutWidth - 150), canvasMeasure(`600 18px ${fontFamilyOf(document.body)}`)), [paras, layoutWidth]);
  const units = useMemo(() => pointerGuidedLayout(rows, size), [rows, size]);

  const stopAll = () => { frames.current?.stop(); frames.current = null; watch.current?.dispose(); watch.current = null; runRef.current = null; };
  useActivityPhase(phase);
  useBackAction(phase === 'running' ? 'Çalışmayı bırak' : null, () => { stopAll(); setPhase('setup'); });
  useEffect(() => stopAll, []);

  useLayoutEffect(() => {
    if (phase !== 'running') return;
    const el = area.current;
    const u = el?.querySelector<HTMLElement>('[data-lx-unit-current="true"]');
    if (!el || !u) return;
    if (view.pass === 2 && view.index === 0) { el.scrollTop = 0; return; }
    const t = ladderScrollTarget(el.scrollTop, el.clientHeight, u.offsetTop, u.offsetHeight);
    if (t !== null) el.scrollTop = t;
  }, [view, phase]);

  const save = (r: LadderRun) => {
    if (saved.current || !text) return;
    saved.current = true;
    const tempo = ladderTempo(r);
    const now = Date.now();
    saveAndMoveOn({
      id: now, date: turkishShortDate(now), module: 'Hız Merdiveni', grade: sessionGrade(text, grade), title: text.title,
      wpm: 0, comp: null, comprehension: null, trainingOnly: true, completionOnly: true, completed: true, lapsCompleted: 2,
      ladderBaseWpm: r.base, ladderPeakWpm: tempo, displayTempoWpm: tempo, ladderTargetWpm: r.target,
      completedReadingWords: r.words, elapsedSeconds: Math.round(r.elapsed / 1000), tempoVersion: 'two_laps_30s_20pct_target_cap_v1',
      seconds: Math.round(r.elapsed / 100) / 10, wordCount: textWordCount(text), color: levelOf(tempo).color,
    }, addSession, undefined);
  };

  const start = () => {
    if (units.length === 0) return;
    stopAll();
    saved.current = false;
    setFinal(null);
    const r = createLadderRun(units, base, target);
    runRef.current = r;
    watch.current = visibilityWatch();
    // The window appears with the frame that anchors the run.
    setView({ index: -1, pass: 1, tempo: ladderTempo(r) });
    setPhase('running');
    let shownTempo = ladderTempo(r);
    frames.current = startFrameRun({
      durationMs: Number.POSITIVE_INFINITY, clock,
      onStart: (ts) => { ladderTick(r, ts, true); flushSync(() => setView({ index: 0, pass: 1, tempo: ladderTempo(r) })); },
      onFrame: (_elapsed, ts) => {
        // A tick of a replaced run changes nothing.
        if (runRef.current !== r) return;
        const moved = ladderTick(r, ts, watch.current?.visibleSinceLastTick() ?? true);
        const tempo = ladderTempo(r);
        if (r.done) {
          const fr = frames.current;
          stopAll();
          fr?.stop();
          flushSync(() => { setFinal({ tempo }); setPhase('result'); });
          save(r);
          return;
        }
        if (moved || tempo !== shownTempo) {
          shownTempo = tempo;
          flushSync(() => setView({ index: r.index, pass: r.pass, tempo }));
        }
      },
    });
  };

  if (phase === 'running') {
    return (
      <div className="lx-ladder-run">
        <p className="lx-ladder-status" {...{ [LX_MARK.runningChrome]: '' }}>
          <span>{`${view.pass}. okuma / 2`}</span><strong>{`${view.tempo} KDK`}</strong>
        </p>
        <div ref={area} className="lx-guided-stage lx-ladder-area">
          {rows.map((row, li) => (
            <div key={li} className="lx-guided-row">
              {row === '' ? '\u00a0' : units.filter((u) => u.lineIndex === li).map((u) => {
                const on = u.index === view.index;
                const passed = u.index < view.index;
                return <span key={u.index}>{u.groupIndex > 0 ? ' ' : ''}<span className={`lx-guided-unit${on ? ' lx-guided-unit-current' : ''}${passed ? ' lx-ladder-passed' : ''}`}
                  data-lx-unit-current={on ? 'true' : undefined}>{u.text}</span></span>;
              })}
            </div>
          ))}
        </div>
        <FinishButton label="Çalışmayı bırak" onClick={() => { stopAll(); setPhase('setup'); }} />
      </div>
    );
  }

  if (phase === 'result' && final) {
    return (
      <section className="lx-reading-card lx-result-card" aria-labelledby="lx-ladder-done">
        <h2 id="lx-ladder-done">İki okumayı tamamladın</h2>
        <p>Metni artan tempoda iki kez takip ettin.</p>
        <p className="lx-tempo-line">{`Son antrenman temposu: ${final.tempo} KDK`}</p>
        {!programme && (
          <div className="lx-actions"><button type="button" className="lx-button" onClick={() => setMod('home')}>Menüye dön</button></div>
        )}
      </section>
    );
  }

  return (
    <section className="lx-reading-card" aria-labelledby="lx-ladder-title">
      <LXIntroGuide firstStep="Metni iki kez oku; ikinci okumada verilen daha hızlı tempoyu, anlamı koruyarak sürdür." />
      <h2 id="lx-ladder-title" {...{ [LX_MARK.activityHeading]: '' }}>Hız Merdiveni</h2>
      <p {...{ [LX_MARK.instruction]: '' }}>Metni rehberle iki kez oku. İkinci turda tempo kaldığı yerden sürer.</p>
      {texts.length === 0 ? <p role="alert">Bu seviyede açık metin yok.</p> : <TextPicker texts={texts} index={index} setIndex={setIndex} />}
      {!programme && <WpmSlider wpm={base} setWpm={setBase} max={ceiling !== null ? target : null} />}
      <p className="lx-tempo-line">{`Üst tempo: ${target} KDK`}</p>
      {text && units.length === 0 && <p role="alert">Bu metin boş; başka bir metin seç.</p>}
      <div className="lx-actions">
        <button type="button" className="lx-button" disabled={!text || units.length === 0}
          onClick={start}>Başla</button>
      </div>
    </section>
  );
}
