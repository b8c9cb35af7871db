// Rhythm reading: the highlight moves on by a fixed number of words on every beat of a
// silent visual metronome, inside the comprehension loop.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactElement } from 'react';
import { flushSync } from 'react-dom';
import { LX_MARK, useActivityPhase, useBackAction } from '../../../shell/activity';
import { sessionStore, turkishShortDate } from '../../../store';
import type { ListedText } from '../../../content';
import { readingWpm, secondsOf, textWordCount } from '../pacing';
import { LXIntroGuide, TextPicker, WpmSlider } from '../controls';
import { initialTextIndex, isProgrammeMode, smartInitialWpm } from '../route';
import { levelOf } from '../programLinks';
import { moduleTexts, paragraphs, sessionGrade } from '../texts';
import { startPacedRun, type PacedRun } from '../pacedRun';
import { FinishButton, LoopScreens, saveAndMoveOn, useComprehensionLoop, type LoopPhase } from './loop';
import { rhythmBeats, rhythmBpm, rhythmScrollTarget, rhythmWords, rhythmWordsPerBeat } from './rules';
import type { GuidedProps } from './PointerReading';

type Phase = 'setup' | LoopPhase | 'running';

const PER_BEAT = [{ n: 1, label: '1 kelime', note: 'temel' }, { n: 2, label: '2 kelime', note: 'orta' }, { n: 3, label: '3 kelime', note: 'ileri' }];

export function RhythmReading({ setMod, grade, addSession, customTexts, student, sd, clock, random = Math.random }: GuidedProps) {
  const programme = isProgrammeMode();
  const texts = useMemo(() => moduleTexts(grade, customTexts, student, sd), [grade, customTexts, student, sd]);
  const [index, setIndex] = useState(() => initialTextIndex());
  const [perBeat, setPerBeat] = useState(() => rhythmWordsPerBeat(sessionStore.get('smart_rhythm_words_per_beat'), programme, 1));
  const [bpm, setBpm] = useState(() => rhythmBpm(smartInitialWpm('text', 150), perBeat));
  const [phase, setPhase] = useState<Phase>('setup');
  const [beat, setBeat] = useState(0);
  const [times, setTimes] = useState<{ startedAt: number; endedAt: number } | null>(null);
  const run = useRef<PacedRun | null>(null);
  const saved = useRef(false);
  const view = useRef<HTMLDivElement>(null);

  const text: ListedText | undefined = texts[index] ?? texts[0];
  const words = useMemo(() => rhythmWords(paragraphs(text)), [text]);
  const { loop, setLoop, rounds } = useComprehensionLoop(text, random);
  const tempo = Math.round(bpm * perBeat);

  useActivityPhase(phase);
  const toSetup = () => { run.current?.stop(); run.current = null; setPhase('setup'); };
  useBackAction(phase === 'setup' ? null : phase === 'running' ? 'Okumayı bitir' : '← Ayarlara dön', toSetup);
  useEffect(() => () => run.current?.stop(), []);

  useLayoutEffect(() => {
    if (phase !== 'running') return;
    const el = view.current;
    const marks = el ? [...el.querySelectorAll<HTMLElement>('[data-lx-beat-word="true"]')] : [];
    if (!el || marks.length === 0) return;
    const top = Math.min(...marks.map((m) => m.offsetTop));
    const bottom = Math.max(...marks.map((m) => m.offsetTop + m.offsetHeight));
    const target = rhythmScrollTarget(el.scrollTop, el.clientHeight, top, bottom);
    if (target !== null) el.scrollTop = target;
  }, [beat, phase]);

  const finish = (startedAt: number, endedAt: number) => {
    run.current?.stop();
    run.current = null;
    flushSync(() => { setTimes({ startedAt, endedAt }); setPhase('retell'); });
  };
  const startReading = () => {
    if (words.length === 0) return;
    saved.current = false;
    setTimes(null);
    // The first beat is lit by the frame that anchors the run.
    setBeat(-1);
    setPhase('running');
    run.current = startPacedRun({
      count: rhythmBeats(words.length, perBeat), tickMs: 60000 / bpm, clock,
      onGroup: (i) => flushSync(() => setBeat(i)),
      onEnd: (startedAt, endedAt) => finish(startedAt, endedAt),
    });
  };
  const finishEarly = () => {
    const r = run.current;
    const now = clock ? clock.now() : performance.now();
    finish(r && !Number.isNaN(r.startedAt) ? r.startedAt : now, now);
  };

  const count = textWordCount(text);
  const speed = times ? readingWpm(count, times.endedAt - times.startedAt) : 0;
  const save = (pct: number | null) => {
    if (saved.current || !times || !text) return;
    saved.current = true;
    const now = Date.now();
    saveAndMoveOn({
      id: now, date: turkishShortDate(now), module: 'Ritim Dorad', wpm: speed, grade: sessionGrade(text, grade), title: text.title,
      comp: pct, comprehension: pct, seconds: secondsOf(times.endedAt - times.startedAt), wordCount: count, color: levelOf(speed).color,
      wordsPerBeat: perBeat, rhythmBpm: bpm, automaticSelection: programme,
      prediction: loop.prediction, retell: loop.retell, retellWords: loop.retellWords, selectedKeywords: loop.selectedKw.slice(),
    }, addSession, setMod);
  };

  let body: ReactElement | null = null;
  if (phase === 'running') {
    const from = beat * perBeat;
    body = (
      <div className="lx-rhythm-run">
        <div ref={view} className="lx-rhythm-view">
          {beat >= 0 && <span key={beat} className="lx-rhythm-dot" aria-hidden="true" />}
          <p className="lx-rhythm-text">
            {words.map((w) => {
              const on = w.n >= from && w.n < from + perBeat;
              return (
                <span key={w.n}>
                  <span className={on ? 'lx-rhythm-word lx-rhythm-on' : w.n < from ? 'lx-rhythm-word lx-rhythm-read' : 'lx-rhythm-word'}
                    data-lx-beat-word={on ? 'true' : undefined}>{w.text}</span>
                  {w.breakAfter ? <><br /><br /></> : ' '}
                </span>
              );
            })}
          </p>
        </div>
        <FinishButton onClick={finishEarly} />
      </div>
    );
  } else if (phase !== 'setup' && text) {
    body = <LoopScreens phase={phase} setPhase={setPhase} text={text} loop={loop} setLoop={setLoop} rounds={rounds} clock={clock}
      onReady={startReading} wpm={speed} onSave={save} />;
  }
  if (body) return body;

  return (
    <section className="lx-reading-card" aria-labelledby="lx-rhythm-title">
      <LXIntroGuide firstStep="Metronomun ritmini izleyerek kelime gruplarını akıcı biçimde oku." />
      <h2 id="lx-rhythm-title" {...{ [LX_MARK.activityHeading]: '' }}>🎵 Ritimli Okuma</h2>
      <p className="lx-note-badge" {...{ [LX_MARK.note]: '' }}>🔬 Metronom eşliğinde akıcılık · Anlama destekli döngü</p>
      {texts.length === 0 ? <p role="alert">Bu seviyede açık metin yok.</p> : <TextPicker texts={texts} index={index} setIndex={setIndex} />}
      {programme ? (
        <p className="lx-tempo-line">{`Ritim: vuruşta ${perBeat} kelime · ${tempo} KDK toplam tempo`}</p>
      ) : (
        <>
          <WpmSlider wpm={tempo} setWpm={(v) => setBpm(rhythmBpm(v, perBeat))} />
          <span className="lx-field-label">Vuruş Başına Kelime</span>
          <div className="lx-group-size" role="group" aria-label="Vuruş Başına Kelime">
            {PER_BEAT.map((p) => (
              <button key={p.n} type="button" className={perBeat === p.n ? 'lx-chip lx-chip-on' : 'lx-chip'} aria-pressed={perBeat === p.n}
                onClick={() => setPerBeat(p.n)}>{`${p.label} (${p.note})`}</button>
            ))}
          </div>
        </>
      )}
      {text && words.length === 0 && <p role="alert">Bu metin boş; başka bir metin seç.</p>}
      <div className="lx-actions">
        <button type="button" className="lx-button" disabled={!text || words.length === 0} onClick={() => setPhase('predict')}>▶ Başlat → Öngörü</button>
      </div>
    </section>
  );
}
