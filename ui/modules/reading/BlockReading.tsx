// Block reading: word groups shown one after another at a fixed tick, in three types.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { LX_MARK, useActivityPhase, useBackAction } from '../../shell/activity';
import { turkishShortDate, type CustomTextRecord, type ModuleSession, type StudentData, type StudentRecord } from '../../store';
import type { ListedText } from '../../content';
import {
  LX_BLOCK_READING_MODES, blockFontPx, blockGroups, blockModeInfo, blockTickMs, normalizeBlockReadingMode, passageFontPx,
  passageScrollTarget, readingWpm, secondsOf, textWordCount, type BlockReadingMode,
} from './pacing';
import { EndWayOn, LXIntroGuide, TextPicker, WpmSlider } from './controls';
import { Quiz, WpmResult } from './Quiz';
import { ROUTE, initialTextIndex, isProgrammeMode, smartInitialGroupSize, smartInitialWpm } from './route';
import { activeHomework } from './homework';
import { levelOf } from './programLinks';
import { moduleTexts, paragraphs, sessionGrade } from './texts';
import { startPacedRun, type FrameClock, type PacedRun } from './pacedRun';
import { LXActionButton } from './ActionButton';

export interface ReadingModuleProps {
  setMod: (key: string) => void;
  grade: string;
  /** True when the record was stored (nothing answered counts as stored). */
  addSession: (record: ModuleSession) => boolean | void;
  customTexts: CustomTextRecord[];
  sessions: unknown[];
  student: StudentRecord | null;
  sd: StudentData;
}

const GROUP_NAMES = ['Tekli', 'İkili', 'Üçlü', 'Dörtlü', 'Beşli'];

/** The type fixed by homework or the programme; null lets the student choose. */
export function fixedBlockMode(programme: boolean): BlockReadingMode | null {
  const hw = activeHomework();
  if (hw && hw.code === 'rsvp') return normalizeBlockReadingMode(hw.blockReadingMode);
  return programme ? 'standard' : null;
}

function ModePreview({ mode }: { mode: BlockReadingMode }) {
  const cells = [0, 1, 2, 3, 4, 5];
  if (mode === 'standard') return <div className="lx-preview lx-preview-standard" aria-hidden="true"><span>kelime grubu</span></div>;
  return (
    <div className="lx-preview lx-preview-passage" aria-hidden="true">
      {cells.map((c) => {
        const open = mode === 'reveal' ? c <= 2 : c === 2;
        return <span key={c} className={open ? (c === 2 ? 'lx-preview-cell lx-preview-current' : 'lx-preview-cell lx-preview-open') : 'lx-preview-cell'} />;
      })}
    </div>
  );
}

function ModeMenu({ choose }: { choose: (m: BlockReadingMode) => void }) {
  return (
    <section className="lx-reading-card lx-mode-menu" aria-labelledby="lx-block-menu">
      <span className="lx-kicker">OKUMA ÇALIŞMALARI</span>
      <h2 id="lx-block-menu">Blok Okuma</h2>
      <p>Nasıl çalışmak istersin? Bir tür seç; yalnız seçtiğin çalışma açılacak.</p>
      <div className="lx-mode-cards">
        {LX_BLOCK_READING_MODES.map((m, i) => (
          <button key={m.id} type="button" className="lx-mode-card" data-lx-block-mode={m.id} onClick={() => choose(m.id)}>
            <span className="lx-mode-number">{String(i + 1).padStart(2, '0')}</span>
            <strong>{m.label}</strong>
            <ModePreview mode={m.id} />
            <span className="lx-mode-text">{m.description}</span>
            <span className="lx-mode-go">Bu türü seç →</span>
          </button>
        ))}
      </div>
    </section>
  );
}

let measureCanvas: HTMLCanvasElement | null = null;
function textWidthAt24(texts: readonly string[], family: string): number {
  try {
    if (typeof document === 'undefined' || /jsdom/i.test(navigator.userAgent)) return 0;
    measureCanvas ??= document.createElement('canvas');
    const ctx = measureCanvas.getContext('2d');
    if (!ctx) return 0;
    ctx.font = `600 24px ${family}`;
    let widest = 0;
    for (const t of texts) widest = Math.max(widest, ctx.measureText(t).width);
    // Each box adds padding and margins of 0.84 em around its words.
    return widest + 0.84 * 24;
  } catch { return 0; }
}

export function LXBlockPassage({ groups, current, mode }: { groups: readonly string[]; current: number; mode: 'reveal' | 'segmented' }) {
  const ref = useRef<HTMLDivElement>(null);
  const [font, setFont] = useState(24);
  const fit = useCallback(() => {
    const el = ref.current;
    if (!el) return;
    const widest = textWidthAt24(groups, getComputedStyle(el).fontFamily || 'sans-serif');
    setFont(widest > 0 ? passageFontPx(el.clientWidth, widest) : 24);
  }, [groups]);
  useLayoutEffect(() => {
    fit();
    const el = ref.current;
    if (!el || typeof ResizeObserver === 'undefined') return undefined;
    const ro = new ResizeObserver(() => fit());
    ro.observe(el);
    return () => ro.disconnect();
  }, [fit]);
  useLayoutEffect(() => {
    const el = ref.current;
    const box = el?.querySelector<HTMLElement>('[data-lx-current="true"]');
    if (!el || !box) return;
    const target = passageScrollTarget(el.scrollTop, el.clientHeight, box.offsetTop, box.offsetHeight);
    if (target !== null) el.scrollTop = target;
  }, [current, font]);
  return (
    <div ref={ref} className="lx-block-passage" data-lx-passage={mode} style={{ fontSize: `${font}px` }}>
      {groups.map((g, i) => {
        const open = mode === 'reveal' ? i <= current : i === current;
        return (
          <span key={i} className={`lx-block-box${open ? ' lx-block-open' : ''}${i === current ? ' lx-block-current' : ''}`}
            data-lx-current={i === current ? 'true' : undefined} aria-hidden={open ? undefined : true}>{g}</span>
        );
      })}
    </div>
  );
}

interface RunResult { startedAt: number; endedAt: number }

export function LXBlockReadingModule({ setMod, grade, addSession, customTexts, student, sd, clock }: ReadingModuleProps & { clock?: FrameClock }) {
  const programme = isProgrammeMode();
  const fixed = useMemo(() => fixedBlockMode(programme), [programme]);
  const [mode, setMode] = useState<BlockReadingMode | null>(fixed);
  const texts = useMemo(() => moduleTexts(grade, customTexts, student, sd), [grade, customTexts, student, sd]);
  const [index, setIndex] = useState<number>(() => initialTextIndex());
  const [wpm, setWpm] = useState(() => smartInitialWpm('text', 150));
  const [size, setSize] = useState(() => smartInitialGroupSize(ROUTE.groupSize, 3));
  const [phase, setPhase] = useState<'select' | 'setup' | 'running' | 'done'>(fixed ? 'setup' : 'select');
  const [current, setCurrent] = useState(0);
  const [result, setResult] = useState<RunResult | null>(null);
  const [stored, setStored] = useState(false);
  const run = useRef<PacedRun | null>(null);
  const saved = useRef(false);

  const text: ListedText | undefined = texts[index] ?? texts[0];
  const groups = useMemo(() => blockGroups(paragraphs(text), size), [text, size]);
  const tick = blockTickMs(wpm, size);

  useActivityPhase(phase);
  useBackAction(phase === 'setup' && fixed === null ? 'Tür değiştir' : null, () => { setMode(null); setPhase('select'); });
  useEffect(() => () => run.current?.stop(), []);

  const start = () => {
    if (!text || groups.length === 0) return;
    saved.current = false;
    setStored(false);
    setResult(null);
    setCurrent(0);
    setPhase('running');
    run.current = startPacedRun({
      count: groups.length, tickMs: tick, clock,
      // Each change is drawn inside its own display frame, not a task later.
      onGroup: (i) => flushSync(() => setCurrent(i)),
      onEnd: (startedAt, endedAt) => {
        run.current = null;
        flushSync(() => { setResult({ startedAt, endedAt }); setPhase('done'); });
      },
    });
  };

  const words = textWordCount(text);
  const speed = result ? readingWpm(words, result.endedAt - result.startedAt) : 0;

  const save = (_correct: number, _total: number, pct: number): boolean => {
    if (saved.current || !result || !text || !Number.isFinite(pct)) return false;
    const now = Date.now();
    const stored = addSession({
      id: now, date: turkishShortDate(now), module: 'Blok Dorad', wpm: speed, grade: sessionGrade(text, grade), title: text.title,
      comp: pct, comprehension: pct, seconds: secondsOf(result.endedAt - result.startedAt), wordCount: words,
      color: levelOf(speed).color, targetWpm: wpm, visualGroupSize: size, chunkSize: size,
      blockReadingMode: mode ?? 'standard', automaticGroupSetting: programme,
    }) !== false;
    saved.current = stored;
    setStored(stored);
    return stored;
  };

  if (phase === 'select' || mode === null) {
    return <ModeMenu choose={(m) => { setMode(m); setPhase('setup'); }} />;
  }
  const info = blockModeInfo(mode);

  if (phase === 'running') {
    if (mode === 'standard') {
      const g = groups[current] ?? '';
      return (
        <div className="lx-block-stage" data-lx-block-stage="standard">
          <span className="lx-block-group" style={{ fontSize: `${blockFontPx(g.split(' ').length)}px` }}>{g}</span>
        </div>
      );
    }
    return <div className="lx-block-stage lx-block-stage-passage"><LXBlockPassage groups={groups} current={current} mode={mode} /></div>;
  }

  if (phase === 'done') {
    return (
      <div className="lx-reading-column">
        <WpmResult wpm={speed} />
        <Quiz questions={text?.questions ?? []} onComplete={save} />
        {/* Saved, or nothing to save (a text without questions): the way on. In a programme step the continue control leads on after a save. */}
        {((stored && !programme) || (text?.questions ?? []).length === 0) && <EndWayOn setMod={setMod} />}
      </div>
    );
  }

  return (
    <section className="lx-reading-card" aria-labelledby="lx-block-title">
      <LXIntroGuide firstStep={info.description} />
      <span className="lx-kicker">{info.short}</span>
      <h2 id="lx-block-title" {...{ [LX_MARK.activityHeading]: '' }}>{`⚡ ${info.label}`}</h2>
      <p className="lx-note-badge" {...{ [LX_MARK.note]: '' }}>🔬 Her bakışta birden fazla kelime — fiksasyon sayısını azaltır</p>
      <p {...{ [LX_MARK.instruction]: '' }}>{info.description}</p>
      {texts.length === 0 ? <p role="alert">Bu seviyede açık metin yok.</p> : (
        <TextPicker texts={texts} index={index} setIndex={setIndex} />
      )}
      {programme ? (
        <p className="lx-tempo-line">{`Bugünkü tempo: ${size} kelimelik bölünmeyen grup · ${wpm} KDK`}</p>
      ) : (
        <>
          <WpmSlider wpm={wpm} setWpm={setWpm} />
          <div className="lx-group-size" role="group" aria-label="Grup büyüklüğü">
            {GROUP_NAMES.map((name, i) => (
              <button key={name} type="button" className={size === i + 1 ? 'lx-chip lx-chip-on' : 'lx-chip'} aria-pressed={size === i + 1}
                onClick={() => setSize(i + 1)}>{name}</button>
            ))}
          </div>
          <p className="lx-note-line">{`Her gösterimde ${size} kelime`}</p>
        </>
      )}
      <div className="lx-actions">
        {fixed === null && <button type="button" className="lx-button lx-button-quiet" onClick={() => { setMode(null); setPhase('select'); }}>Tür değiştir</button>}
        <LXActionButton label="Başla" disabled={!text || groups.length === 0} onClick={start} />
      </div>
    </section>
  );
}
