// Regression drill: each word blurs and fades in turn at the reading pace, so looking back
// finds nothing to read.
import { useEffect, useId, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { LX_MARK, useActivityPhase } from '../../../shell/activity';
import { turkishShortDate } from '../../../store';
import type { ListedText } from '../../../content';
import { smartReadingTempoLimit } from '../../../program/plan';
import { LXIntroGuide, TextPicker } from '../controls';
import { WpmResult } from '../Quiz';
import { initialTextIndex, smartInitialWpm, wrapIndex } from '../route';
import { moduleTexts, paragraphs, sessionGrade } from '../texts';
import { browserClock, startPacedRun, type FrameClock, type PacedRun } from '../pacedRun';
import type { ReadingModuleProps } from '../BlockReading';
import { drillSession } from './record';
import { FADE_STEPS, OWN_TEXT_TITLE, fadeLook, fadeStepMs, perSecondLine, regressRange, regressStartSpeed, speedOf, typedWords } from './textRules';

interface Run { words: string[]; title: string; grade: string }

export function Regress({ grade, addSession, customTexts, student, sd, clock = browserClock }: ReadingModuleProps & { clock?: FrameClock }) {
  const ceiling = smartReadingTempoLimit(student);
  const range = regressRange(ceiling);
  const texts = useMemo(() => moduleTexts(grade, customTexts, student, sd), [grade, customTexts, student, sd]);
  const [index, setIndex] = useState<number>(() => initialTextIndex());
  const [source, setSource] = useState<'pick' | 'own'>('pick');
  const [own, setOwn] = useState('');
  const [speed, setSpeed] = useState(() => regressStartSpeed(smartInitialWpm('text', 150), ceiling));
  const [phase, setPhase] = useState<'setup' | 'running' | 'done'>('setup');
  const [run, setRunState] = useState<Run | null>(null);
  const [unit, setUnit] = useState(0);
  const [result, setResult] = useState<{ wpm: number } | null>(null);
  const timer = useRef<PacedRun | null>(null);
  const saved = useRef(false);
  const sliderId = useId();
  const ownId = useId();
  useActivityPhase(phase);
  useEffect(() => () => timer.current?.stop(), []);

  // A long text keeps the fading word in view as the reading goes down the page.
  const wordIndex = Math.floor(unit / FADE_STEPS);
  useLayoutEffect(() => {
    if (phase !== 'running') return;
    const el = document.querySelector<HTMLElement>('[data-lx-fading]');
    if (!el || typeof el.scrollIntoView !== 'function') return;
    const r = el.getBoundingClientRect();
    if (r.bottom > window.innerHeight - 60 || r.top < 0) el.scrollIntoView({ block: 'center' });
  }, [wordIndex, phase]);

  const text: ListedText | undefined = texts.length > 0 ? texts[wrapIndex(index, texts.length)] : undefined;
  const ownWords = typedWords(own);
  const words = source === 'own' && ownWords.length > 0 ? ownWords : typedWords(paragraphs(text).join(' '));
  const canStart = source === 'own' ? ownWords.length > 0 : words.length > 0;

  const end = (count: number, startedAt: number, endedAt: number) => {
    timer.current?.stop();
    timer.current = null;
    flushSync(() => { setResult({ wpm: speedOf(count, endedAt - startedAt) }); setPhase('done'); });
  };

  const start = () => {
    if (!canStart) return;
    const r: Run = {
      words, title: source === 'own' && ownWords.length > 0 ? OWN_TEXT_TITLE : text?.title ?? OWN_TEXT_TITLE,
      grade: source === 'own' && ownWords.length > 0 ? grade : sessionGrade(text, grade),
    };
    saved.current = false;
    setRunState(r);
    setUnit(0);
    setResult(null);
    setPhase('running');
    timer.current = startPacedRun({
      count: r.words.length * FADE_STEPS, tickMs: fadeStepMs(speed, ceiling), clock,
      onGroup: (i) => flushSync(() => setUnit(i)),
      onEnd: (s, e) => end(r.words.length, s, e),
    });
  };

  const stopEarly = () => {
    const t = timer.current;
    if (!t || !run) return;
    end(run.words.length, t.startedAt, Number.isNaN(t.startedAt) ? 0 : clock.now());
  };

  const save = (wpm: number) => {
    if (saved.current || !run) return;
    saved.current = true;
    const now = Date.now();
    addSession(drillSession({ id: now, date: turkishShortDate(now), module: 'Geri Atlama', wpm, grade: run.grade, title: run.title }));
  };

  if (phase === 'running' && run) {
    const current = Math.floor(unit / FADE_STEPS);
    const look = fadeLook(unit % FADE_STEPS);
    return (
      <section className="lx-reading-surface lx-regress" aria-label={run.title}>
        <div className="lx-regress-progress" {...{ [LX_MARK.runningChrome]: '' }}>
          <div className="lx-progress" aria-hidden="true"><span style={{ width: `${(current / run.words.length) * 100}%` }} /></div>
          <span>{`${current} / ${run.words.length}`}</span>
        </div>
        <p className="lx-regress-text">
          {run.words.map((w, i) => {
            const style = i < current ? { opacity: 0 } : i === current ? { opacity: look.opacity, filter: look.blur > 0 ? `blur(${look.blur.toFixed(2)}px)` : undefined } : undefined;
            return <span key={i}>{i > 0 && ' '}<span className="lx-regress-word" style={style} data-lx-fading={i === current ? '' : undefined}>{w}</span></span>;
          })}
        </p>
        <button type="button" className="lx-button" {...{ [LX_MARK.enterFinish]: '' }} onClick={stopEarly}>Okumayı bitir</button>
      </section>
    );
  }

  if (phase === 'done' && result) {
    return (
      <div className="lx-reading-column">
        <WpmResult wpm={result.wpm} onSave={save} />
        <div className="lx-actions lx-actions-center">
          <button type="button" className="lx-button lx-button-quiet" onClick={() => setPhase('setup')}>Yeniden çalış</button>
        </div>
      </div>
    );
  }

  return (
    <section className="lx-reading-card" aria-labelledby="lx-regress-title">
      <LXIntroGuide firstStep="Kaybolan kelimelere geri dönme; hep ileri oku." />
      <h2 id="lx-regress-title" {...{ [LX_MARK.activityHeading]: '' }}>🔒 Geri Atlama Önleme</h2>
      <p className="lx-note-badge" {...{ [LX_MARK.note]: '' }}>Kelimeler sırayla flulaşır ve kaybolur — geri dönme alışkanlığını kırar</p>
      <span className="lx-field-label lx-gap">Metin Kaynağı</span>
      <div className="lx-group-size" role="group" aria-label="Metin Kaynağı">
        <button type="button" className={source === 'pick' ? 'lx-chip lx-chip-on' : 'lx-chip'} aria-pressed={source === 'pick'} onClick={() => setSource('pick')}>Metin Seç</button>
        <button type="button" className={source === 'own' ? 'lx-chip lx-chip-on' : 'lx-chip'} aria-pressed={source === 'own'} onClick={() => setSource('own')}>Metin Gir</button>
      </div>
      {source === 'pick' ? (
        <div className="lx-regress-source">
          <p className="lx-note-line">Hazır metinler</p>
          {texts.length === 0 ? <p role="alert">Bu seviyede açık metin yok.</p> : <TextPicker texts={texts} index={index} setIndex={setIndex} />}
        </div>
      ) : (
        <div className="lx-regress-source">
          <label htmlFor={ownId} className="lx-field-label">Kendi metnini yaz</label>
          <textarea id={ownId} className="lx-own-text" rows={6} placeholder="Metni buraya yapıştır ya da yaz..." value={own} onChange={(e) => setOwn(e.target.value)} />
          <p className="lx-note-line">{ownWords.length > 0 ? `${ownWords.length} kelime girildi` : 'Henüz metin yok'}</p>
        </div>
      )}
      <div className="lx-wpm-slider">
        <label htmlFor={sliderId} className="lx-field-label">Okuma Hızı (KDK)</label>
        <div className="lx-wpm-row">
          <input id={sliderId} type="range" min={range.min} max={range.max} step={range.step} value={speed} onChange={(e) => setSpeed(Number(e.target.value))} />
          <output htmlFor={sliderId} className="lx-wpm-value">{`${speed} KDK`}</output>
        </div>
        <div className="lx-wpm-presets" role="group" aria-label="Hazır hızlar">
          {range.presets.map((p) => (
            <button key={p} type="button" className={p === speed ? 'lx-chip lx-chip-on' : 'lx-chip'} aria-pressed={p === speed} onClick={() => setSpeed(p)}>{String(p)}</button>
          ))}
        </div>
      </div>
      <p className="lx-note-line">{perSecondLine(speed, canStart ? words.length : 0)}</p>
      <div className="lx-actions">
        <button type="button" className="lx-button" disabled={!canStart} onClick={start}>Okumaya Başla</button>
      </div>
    </section>
  );
}
