// Band reading: one paragraph at a time is the active band, held for its line time.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { LX_MARK, useActivityPhase, useBackAction } from '../../../shell/activity';
import { turkishShortDate } from '../../../store';
import type { ListedText } from '../../../content';
import { lineMs, readingWpm, secondsOf, textWordCount } from '../pacing';
import { LXIntroGuide, TextPicker, WpmSlider } from '../controls';
import { Quiz, WpmResult } from '../Quiz';
import { initialTextIndex, smartInitialWpm } from '../route';
import { levelOf } from '../programLinks';
import { moduleTexts, paragraphs, sessionGrade } from '../texts';
import { startPacedRun, type FrameClock, type PacedRun } from '../pacedRun';
import type { ReadingModuleProps } from '../BlockReading';
import { FinishButton, saveAndMoveOn } from './loop';

export function BandReading({ setMod, grade, addSession, customTexts, student, sd, clock }: ReadingModuleProps & { clock?: FrameClock }) {
  const texts = useMemo(() => moduleTexts(grade, customTexts, student, sd), [grade, customTexts, student, sd]);
  const [index, setIndex] = useState(() => initialTextIndex());
  const [wpm, setWpm] = useState(() => smartInitialWpm('text', 150));
  const [mask, setMask] = useState(false);
  const [phase, setPhase] = useState<'setup' | 'running' | 'done'>('setup');
  const [current, setCurrent] = useState(0);
  const [result, setResult] = useState<{ startedAt: number; endedAt: number } | null>(null);
  const run = useRef<PacedRun | null>(null);
  const saved = useRef(false);
  const stage = useRef<HTMLDivElement>(null);

  const text: ListedText | undefined = texts[index] ?? texts[0];
  const paras = useMemo(() => paragraphs(text), [text]);

  useActivityPhase(phase);
  const stop = () => { run.current?.stop(); run.current = null; setPhase('setup'); };
  useBackAction(phase === 'running' ? 'Okumayı bitir' : null, stop);
  useEffect(() => () => run.current?.stop(), []);

  useLayoutEffect(() => {
    if (phase !== 'running') return;
    const el = stage.current;
    const band = el?.querySelector<HTMLElement>('[data-lx-band-active="true"]');
    if (!el || !band) return;
    el.scrollTop = Math.max(0, band.offsetTop + band.offsetHeight / 2 - el.clientHeight / 2);
  }, [current, phase]);

  const start = () => {
    if (!text || paras.length === 0) return;
    saved.current = false;
    setResult(null);
    // The first band lights up with the frame that anchors the run.
    setCurrent(-1);
    setPhase('running');
    const speed = wpm;
    run.current = startPacedRun({
      count: paras.length, unitMs: (i) => lineMs(paras[i], speed), clock,
      onGroup: (i) => flushSync(() => setCurrent(i)),
      onEnd: (startedAt, endedAt) => { run.current = null; flushSync(() => { setResult({ startedAt, endedAt }); setPhase('done'); }); },
    });
  };

  const words = textWordCount(text);
  const speed = result ? readingWpm(words, result.endedAt - result.startedAt) : 0;
  const save = (pct: number | null) => {
    if (saved.current || !result || !text) return;
    saved.current = true;
    const now = Date.now();
    saveAndMoveOn({
      id: now, date: turkishShortDate(now), module: 'Bant Dorad', wpm: speed, grade: sessionGrade(text, grade), title: text.title,
      comp: pct, comprehension: pct, seconds: secondsOf(result.endedAt - result.startedAt), wordCount: words, color: levelOf(speed).color,
      targetWpm: wpm, maskMode: mask,
    }, addSession, setMod);
  };

  if (phase === 'running') {
    return (
      <div className="lx-band-page">
        <div ref={stage} className={`lx-band-stage${mask ? ' lx-band-mask' : ''}`}>
          {paras.map((p, i) => {
            const state = i < current ? 'read' : i === current ? 'active' : 'next';
            if (mask && i !== current) return <div key={i} className="lx-band-bar" aria-hidden="true" />;
            return <p key={i} className={`lx-band lx-band-${state}`} data-lx-band-active={i === current ? 'true' : undefined}>{p}</p>;
          })}
        </div>
        <FinishButton onClick={stop} />
      </div>
    );
  }

  if (phase === 'done') {
    return (
      <div className="lx-reading-column">
        <WpmResult wpm={speed} onSave={() => save(null)} />
        <Quiz questions={text?.questions ?? []} onComplete={(_c, _t, pct) => { if (Number.isFinite(pct)) save(pct); }} />
      </div>
    );
  }

  return (
    <section className="lx-reading-card" aria-labelledby="lx-band-title">
      <LXIntroGuide firstStep="Vurgulanan satırı izleyerek metni oku." />
      <h2 id="lx-band-title" {...{ [LX_MARK.activityHeading]: '' }}>📖 Bant Okuma</h2>
      <p className="lx-note-badge" {...{ [LX_MARK.note]: '' }}>⚡ Her satır süresi kelime sayısına ve KDK'ya oranlanır</p>
      {texts.length === 0 ? <p role="alert">Bu seviyede açık metin yok.</p> : <TextPicker texts={texts} index={index} setIndex={setIndex} />}
      <WpmSlider wpm={wpm} setWpm={setWpm} />
      <label className="lx-switch">
        <input type="checkbox" checked={mask} onChange={(e) => setMask(e.target.checked)} />
        <span>Maske Modu — sadece aktif satır görünür</span>
      </label>
      {text && paras.length === 0 && <p role="alert">Bu metin boş; başka bir metin seç.</p>}
      <div className="lx-actions">
        <button type="button" className="lx-button" disabled={!text || paras.length === 0} onClick={start}>▶ Okumaya Başla</button>
      </div>
    </section>
  );
}
