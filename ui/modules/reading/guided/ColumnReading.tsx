// Column reading: word groups stacked in a narrow column, inside the comprehension loop,
// never faster than the student's speed ceiling.
import { useEffect, useMemo, useRef, useState, type ReactElement } from 'react';
import { flushSync } from 'react-dom';
import { LX_MARK, useActivityPhase, useBackAction } from '../../../shell/activity';
import { turkishShortDate } from '../../../store';
import type { ListedText } from '../../../content';
import { smartReadingTempoLimit } from '../../../program/plan';
import { readingWpm, secondsOf, textWordCount, toChunks } from '../pacing';
import { LXIntroGuide, TextPicker, WpmSlider } from '../controls';
import { ROUTE, initialTextIndex, isProgrammeMode, smartInitialGroupSize, smartInitialWpm } from '../route';
import { levelOf } from '../programLinks';
import { moduleTexts, paragraphs, sessionGrade } from '../texts';
import { startPacedRun, type PacedRun } from '../pacedRun';
import { FinishButton, LoopScreens, saveAndMoveOn, useComprehensionLoop, type LoopPhase } from './loop';
import { cappedWpm, columnGroupMs } from './rules';
import type { GuidedProps } from './PointerReading';

type Phase = 'setup' | LoopPhase | 'running';

export const COLUMN_ROW_PX = 58;
const COLUMN_GUIDE = ['Başlık ve ilk cümleden bir tahminde bul.', 'Metindeki kelimeleri seç, ardından dar sütunla oku.', 'Okuma sonunda anlat ve soruları yanıtla.'];

export function ColumnReading({ setMod, grade, addSession, customTexts, student, sd, clock, random = Math.random }: GuidedProps) {
  const programme = isProgrammeMode();
  const ceiling = smartReadingTempoLimit(student);
  const texts = useMemo(() => moduleTexts(grade, customTexts, student, sd), [grade, customTexts, student, sd]);
  const [index, setIndex] = useState(() => initialTextIndex());
  const [wpm, setWpmRaw] = useState(() => cappedWpm(smartInitialWpm('text', 180), ceiling));
  const setWpm = (v: number) => setWpmRaw(cappedWpm(v, ceiling));
  const [size, setSize] = useState(() => smartInitialGroupSize(ROUTE.columnWords, 3));
  const [phase, setPhase] = useState<Phase>('setup');
  const [current, setCurrent] = useState(0);
  const [times, setTimes] = useState<{ startedAt: number; endedAt: number } | null>(null);
  const run = useRef<PacedRun | null>(null);
  const saved = useRef(false);

  const text: ListedText | undefined = texts[index] ?? texts[0];
  const groups = useMemo(() => toChunks(paragraphs(text), size), [text, size]);
  const { loop, setLoop, rounds } = useComprehensionLoop(text, random);

  useActivityPhase(phase);
  const toSetup = () => { run.current?.stop(); run.current = null; saved.current = false; setTimes(null); setLoop(() => ({ prediction: '', selectedKw: [], retell: '', retellWords: 0 })); setPhase('setup'); };
  useBackAction(phase === 'setup' ? null : 'Çalışmayı bırak', toSetup);
  useEffect(() => () => run.current?.stop(), []);

  const startReading = () => {
    if (groups.length === 0) return;
    saved.current = false;
    setTimes(null);
    // Nothing is current until the frame that anchors the run draws the first group.
    setCurrent(-1);
    setPhase('running');
    const speed = wpm;
    run.current = startPacedRun({
      count: groups.length, clock, unitMs: (i) => columnGroupMs(groups[i], speed, ceiling),
      onGroup: (i) => flushSync(() => setCurrent(i)),
      onEnd: (startedAt, endedAt) => { run.current = null; flushSync(() => { setTimes({ startedAt, endedAt }); setPhase('retell'); }); },
    });
  };

  const words = textWordCount(text);
  const speed = times ? readingWpm(words, times.endedAt - times.startedAt) : 0;
  const hasQuestions = (text?.questions?.length ?? 0) > 0;
  const save = (pct: number | null) => {
    // Only a finished run saves; without a percentage only a free text without questions does.
    if (saved.current || !times || !text) return;
    if (pct === null && (programme || hasQuestions)) return;
    saved.current = true;
    const now = Date.now();
    saveAndMoveOn({
      id: now, date: turkishShortDate(now), module: 'Sütun Dorad', wpm: speed, grade: sessionGrade(text, grade), title: text.title,
      comp: pct, comprehension: pct, seconds: secondsOf(times.endedAt - times.startedAt), wordCount: words, color: levelOf(speed).color,
      targetWpm: wpm, columnWords: size, wordsPerColumn: size, automaticGroupSetting: programme,
      prediction: loop.prediction, retell: loop.retell, retellWords: loop.retellWords, selectedKeywords: loop.selectedKw.slice(),
      readingFlowVersion: 'column_predict_keywords_retell_quiz_v1',
    }, addSession, setMod);
  };

  let body: ReactElement | null = null;
  if (phase === 'running') {
    const shown = [current - 1, current, current + 1, current + 2, current + 3];
    body = (
      <div className="lx-column-run">
        <div className="lx-column-stage" aria-live="off">
          {shown.map((i, k) => (i < 0 || i >= groups.length ? null : (
            <div key={i} className={`lx-column-row${i === current ? ' lx-column-current' : ''}`} data-lx-column={i === current ? 'current' : undefined}
              style={{ top: `calc(50% - ${COLUMN_ROW_PX / 2}px + ${(k - 1) * COLUMN_ROW_PX}px)`, opacity: i === current - 1 ? 0.4 : 1 }}>{groups[i]}</div>
          )))}
        </div>
        <FinishButton label="Çalışmayı bırak" onClick={toSetup} />
      </div>
    );
  } else if (phase !== 'setup' && text) {
    body = <LoopScreens phase={phase} setPhase={setPhase} text={text} loop={loop} setLoop={setLoop} rounds={rounds} clock={clock}
      onReady={startReading} wpm={speed} onSave={save} />;
  }
  if (body) return body;

  return (
    <section className="lx-reading-card" aria-labelledby="lx-column-title">
      <LXIntroGuide firstStep={COLUMN_GUIDE[0]} />
      <h2 id="lx-column-title" {...{ [LX_MARK.activityHeading]: '' }}>📑 Sütun Okuma</h2>
      {!programme && <ol className="lx-guide-steps" {...{ [LX_MARK.instruction]: '' }}>{COLUMN_GUIDE.map((g) => <li key={g}>{g}</li>)}</ol>}
      {texts.length === 0 ? <p role="alert">Bu seviyede açık metin yok.</p> : <TextPicker texts={texts} index={index} setIndex={setIndex} />}
      {programme ? (
        <p className="lx-tempo-line">{`${size} kelimelik grup · ${wpm} KDK`}</p>
      ) : (
        <>
          <WpmSlider wpm={wpm} setWpm={setWpm} max={ceiling} />
          <div className="lx-group-size" role="group" aria-label="Grup büyüklüğü">
            {[2, 3, 4, 5].map((n) => (
              <button key={n} type="button" className={size === n ? 'lx-chip lx-chip-on' : 'lx-chip'} aria-pressed={size === n}
                onClick={() => setSize(n)}>{`${n} kelime`}</button>
            ))}
          </div>
        </>
      )}
      {text && groups.length === 0 && <p role="alert">Bu metin boş; başka bir metin seç.</p>}
      <div className="lx-actions">
        <button type="button" className="lx-button" disabled={!text || groups.length === 0} onClick={() => setPhase('predict')}>Başlat → Öngörü</button>
      </div>
    </section>
  );
}
