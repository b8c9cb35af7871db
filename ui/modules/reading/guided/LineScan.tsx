// Line scanning: each row's first word lights up on one half-beat and its last word on the
// next, inside the comprehension loop. Rows are re-wrapped to the column's measured width,
// keeping the row that holds the first word of the current one.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactElement } from 'react';
import { flushSync } from 'react-dom';
import { LX_MARK, useActivityPhase, useBackAction } from '../../../shell/activity';
import { sessionStore, turkishShortDate } from '../../../store';
import type { ListedText } from '../../../content';
import { readingWpm, textWordCount } from '../pacing';
import { LXIntroGuide, TextPicker } from '../controls';
import { ROUTE, initialTextIndex, isProgrammeMode, smartInitialWpm } from '../route';
import { moduleTexts, paragraphs, sessionGrade } from '../texts';
import { levelOf } from '../programLinks';
import { startFrameRun, type FrameRun } from '../pacedRun';
import { FinishButton, LoopScreens, saveAndMoveOn, useComprehensionLoop, type LoopPhase } from './loop';
import {
  LINE_SCAN_PACES, averageWordsPerRow, buildVisualLines, halfBeatMs, lineScanPace, lineScanTargetWpm, lineScanWords, rowAfterRewrap,
} from './rules';
import { canvasMeasure, fontFamilyOf } from './measure';
import type { GuidedProps } from './PointerReading';

type Phase = 'setup' | LoopPhase | 'running';

interface ScanPos { row: number; half: 0 | 1 }

export function LineScan({ setMod, grade, addSession, customTexts, student, sd, clock, random = Math.random }: GuidedProps) {
  const programme = isProgrammeMode();
  const texts = useMemo(() => moduleTexts(grade, customTexts, student, sd), [grade, customTexts, student, sd]);
  const [index, setIndex] = useState(() => initialTextIndex());
  const programmeTarget = useMemo(() => lineScanTargetWpm(sessionStore.get('smart_line_scan_target_wpm'), sessionStore.get(ROUTE.textWpm)), []);
  const freeSpeed = useMemo(() => smartInitialWpm('text', 120), []);
  // null: the programme tempo; a number: one of the fixed paces.
  const [fixedPace, setFixedPace] = useState<number | null>(null);
  const [phase, setPhase] = useState<Phase>('setup');
  const [pos, setPos] = useState<ScanPos>({ row: 0, half: 0 });
  const [rows, setRows] = useState<number[][]>([]);
  const [runMs, setRunMs] = useState(0);
  const frames = useRef<FrameRun | null>(null);
  const saved = useRef(false);
  const column = useRef<HTMLDivElement>(null);
  const view = useRef<HTMLDivElement>(null);

  const text: ListedText | undefined = texts[index] ?? texts[0];
  const words = useMemo(() => lineScanWords(paragraphs(text)), [text]);
  const setupRows = useMemo(() => buildVisualLines(words), [words]);
  const { loop, setLoop, rounds } = useComprehensionLoop(text, random);
  const avg = averageWordsPerRow(words.length, setupRows.length);
  const pace = programme ? lineScanPace(programmeTarget, avg, true) : fixedPace ?? lineScanPace(freeSpeed, avg, false);
  const count = textWordCount(text);
  const tempo = programme ? programmeTarget : runMs > 0 ? readingWpm(count, runMs) : 0;

  const stopRun = () => { frames.current?.stop(); frames.current = null; };
  useActivityPhase(phase);
  useBackAction(phase === 'setup' ? null : phase === 'running' ? 'Çalışmayı bırak' : '← Ayarlara dön', () => { stopRun(); setPhase('setup'); });
  useEffect(() => stopRun, []);

  // The run reads its rows and their time base from here, so a re-wrap takes effect at once.
  const live = useRef({ rows: [] as number[][], rowOffset: 0, tOffset: 0, elapsed: 0, pos: { row: 0, half: 0 } as ScanPos });

  const wrapToColumn = (): number[][] => {
    const el = column.current;
    if (!el || el.clientWidth <= 0) return setupRows;
    const measure = canvasMeasure(`${getComputedStyle(el).fontWeight || '400'} ${getComputedStyle(el).fontSize || '20px'} ${fontFamilyOf(el)}`);
    const width = el.clientWidth - 2;
    return buildVisualLines(words, (r) => measure(r) <= width);
  };

  useLayoutEffect(() => {
    if (phase !== 'running') return undefined;
    const el = column.current;
    if (!el || typeof ResizeObserver === 'undefined') return undefined;
    let lastWidth = el.clientWidth;
    const ro = new ResizeObserver(() => {
      if (el.clientWidth === lastWidth || !frames.current) return;
      lastWidth = el.clientWidth;
      const L = live.current;
      const next = wrapToColumn();
      const row = rowAfterRewrap(L.rows, L.pos.row, next);
      const rowMs = 2 * halfBeatMs(pace);
      // The new current row keeps the time already spent in the old one.
      const inRow = (L.elapsed - L.tOffset) - (L.pos.row - L.rowOffset) * rowMs;
      L.rows = next;
      L.rowOffset = row;
      L.tOffset = L.elapsed - Math.max(0, inRow);
      L.pos = { row, half: L.pos.half };
      setRows(next);
      setPos(L.pos);
    });
    ro.observe(el);
    return () => ro.disconnect();
  }, [phase, pace, words]);

  useLayoutEffect(() => {
    if (phase !== 'running') return;
    const v = view.current;
    const r = v?.querySelector<HTMLElement>('[data-lx-scan-current="true"]');
    if (!v || !r) return;
    const top = Math.max(0, r.offsetTop - v.clientHeight * 0.38);
    const reduce = typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches;
    if (typeof v.scrollTo === 'function') v.scrollTo({ top, behavior: reduce ? 'auto' : 'smooth' });
    else v.scrollTop = top;
  }, [pos.row, phase]);

  const end = (elapsed: number) => {
    stopRun();
    flushSync(() => { setRunMs(elapsed); setPhase('retell'); });
  };

  const startReading = () => {
    if (words.length === 0) return;
    saved.current = false;
    setRunMs(0);
    setPhase('running');
    // The column exists only after this render; wrap to it in the first frame.
    const half = halfBeatMs(pace);
    // The first row is marked by the frame that anchors the run.
    live.current = { rows: setupRows, rowOffset: 0, tOffset: 0, elapsed: 0, pos: { row: -1, half: 0 } };
    setRows(setupRows);
    setPos({ row: -1, half: 0 });
    let first = true;
    frames.current = startFrameRun({
      durationMs: Number.POSITIVE_INFINITY, clock,
      onFrame: (elapsed) => {
        const L = live.current;
        if (first) {
          first = false;
          const wrapped = wrapToColumn();
          L.rows = wrapped;
          flushSync(() => setRows(wrapped));
        }
        L.elapsed = elapsed;
        const t = elapsed - L.tOffset;
        const row = L.rowOffset + Math.floor(t / (2 * half));
        if (row >= L.rows.length) { end(L.tOffset + (L.rows.length - L.rowOffset) * 2 * half); return; }
        const h: 0 | 1 = t - (row - L.rowOffset) * 2 * half < half ? 0 : 1;
        if (row !== L.pos.row || h !== L.pos.half) {
          L.pos = { row, half: h };
          flushSync(() => setPos(L.pos));
        }
      },
    });
  };
  const finishEarly = () => { if (frames.current) end(live.current.elapsed); };

  const save = (pct: number | null) => {
    if (saved.current || !text || runMs <= 0) return;
    saved.current = true;
    const now = Date.now();
    saveAndMoveOn({
      id: now, date: turkishShortDate(now), module: 'Satır Tarama', wpm: 0, grade: sessionGrade(text, grade), title: text.title,
      comp: pct, comprehension: pct, bpm: Math.round(pace * 10) / 10, displayTempoWpm: tempo,
      trainingOnly: true, completionOnly: true, completed: true, seconds: Math.round(runMs / 100) / 10,
      manual: !programme, manualOnly: !programme, wordCount: count, color: levelOf(tempo).color,
      prediction: loop.prediction, retell: loop.retell, retellWords: loop.retellWords, selectedKeywords: loop.selectedKw.slice(),
    }, addSession, setMod);
  };

  let body: ReactElement | null = null;
  if (phase === 'running') {
    body = (
      <div className="lx-scan-run">
        <p className="lx-scan-progress" {...{ [LX_MARK.runningChrome]: '' }}>{`${Math.min(pos.row + 1, rows.length)}/${rows.length}`}</p>
        <div ref={view} className="lx-scan-view">
          <div ref={column} className="lx-scan-column">
            {rows.map((r, ri) => {
              const current = ri === pos.row;
              return (
                <div key={ri} className={`lx-scan-row${ri < pos.row ? ' lx-scan-past' : ''}${current ? ' lx-scan-current' : ''}`}
                  data-lx-scan-current={current ? 'true' : undefined}>
                  {r.map((wi, k) => {
                    const firstMark = current && k === 0;
                    const lastMark = current && r.length > 1 && k === r.length - 1;
                    const cls = firstMark ? (pos.half === 0 ? ' lx-scan-first lx-scan-strong' : ' lx-scan-first')
                      : lastMark ? (pos.half === 1 ? ' lx-scan-last lx-scan-strong' : '') : '';
                    return <span key={wi} className={`lx-scan-word${cls}`} data-lx-scan-mark={firstMark ? 'first' : lastMark && pos.half === 1 ? 'last' : undefined}>{`${words[wi]} `}</span>;
                  })}
                </div>
              );
            })}
          </div>
        </div>
        <FinishButton enter onClick={finishEarly} />
      </div>
    );
  } else if (phase !== 'setup' && text) {
    body = <LoopScreens phase={phase} setPhase={setPhase} text={text} loop={loop} setLoop={setLoop} rounds={rounds} clock={clock}
      onReady={startReading} wpm={tempo} onSave={save}
      extra={!programme ? <p className="lx-tempo-line">{`${tempo} KDK`}</p> : undefined} />;
  }
  if (body) return body;

  return (
    <section className="lx-reading-card" aria-labelledby="lx-scan-title">
      <LXIntroGuide firstStep="Satır başından satır sonuna kadar oku; işaretler aşağı indiğinde yeni satıra geç." />
      <h2 id="lx-scan-title" {...{ [LX_MARK.activityHeading]: '' }}>👁️ Satır Tarama</h2>
      <p className="lx-note-badge" {...{ [LX_MARK.note]: '' }}>🔬 Sarı = satır başı · Yeşil = satır sonu · Anlama destekli döngü</p>
      {texts.length === 0 ? <p role="alert">Bu seviyede açık metin yok.</p> : <TextPicker texts={texts} index={index} setIndex={setIndex} />}
      {programme ? (
        <p className="lx-tempo-line">{`${programmeTarget} KDK hedefi · ${Math.round(pace * 10) / 10} satır/dk`}</p>
      ) : (
        <>
          <div className="lx-group-size" role="group" aria-label="Tarama Hızı">
            <button type="button" className={fixedPace === null ? 'lx-chip lx-chip-on' : 'lx-chip'} aria-pressed={fixedPace === null}
              onClick={() => setFixedPace(null)}>{`Program temposu · ${freeSpeed} KDK`}</button>
          </div>
          <span className="lx-field-label">Tarama Hızı</span>
          <div className="lx-group-size" role="group" aria-label="Sabit tarama hızları">
            {LINE_SCAN_PACES.map((p) => (
              <button key={p.bpm} type="button" className={fixedPace === p.bpm ? 'lx-chip lx-chip-on' : 'lx-chip'} aria-pressed={fixedPace === p.bpm}
                onClick={() => setFixedPace(p.bpm)}>{`${p.label} · ${p.bpm} BPM`}</button>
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
