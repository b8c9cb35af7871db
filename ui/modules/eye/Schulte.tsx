// The number table: pick a size, then click 1 … n² in order as fast as possible.
import { useCallback, useEffect, useRef, useState } from 'react';
import { LX_MARK, useActivityPhase, useBackAction } from '../../shell/activity';
import type { ModuleSession } from '../../store';
import { browserClock, startFrameRun, type FrameClock, type FrameRun } from '../reading/pacedRun';
import { SCHULTE_SIZES, buildSchulteRecord, schulteBestLabel, schulteClock, schulteFontPx, schulteGrid } from './schulteRules';

const HIGHLIGHT_MS = 200;
const CLOCK_REFRESH_MS = 100;

export interface SchulteProps {
  setMod: (key: string) => void;
  addSession: (record: ModuleSession) => void;
  clock?: FrameClock;
  random?: () => number;
  now?: () => number;
}

type Phase = 'setup' | 'board' | 'result';

const mark = (name: string) => ({ [name]: '' });

export function SchulteModule({ setMod, addSession, clock = browserClock, random = Math.random, now = Date.now }: SchulteProps) {
  const [phase, setPhase] = useState<Phase>('setup');
  const [size, setSize] = useState(5);
  const [grid, setGrid] = useState<number[]>([]);
  const [next, setNext] = useState(1);
  const [started, setStarted] = useState(false);
  const [elapsed, setElapsed] = useState(0);
  const [wrong, setWrong] = useState(0);
  const [flash, setFlash] = useState<number | null>(null);
  const [best, setBest] = useState<number | null>(null);
  const [saved, setSaved] = useState(false);
  const [height, setHeight] = useState(() => (typeof window !== 'undefined' ? window.innerHeight : 800));
  const origin = useRef(0);
  const ticker = useRef<FrameRun | null>(null);
  const flashTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const state = useRef({ next: 1, done: false, started: false, wrong: 0, saved: false, finalMs: 0 });

  useActivityPhase(phase);

  const stopTimers = useCallback(() => {
    ticker.current?.stop();
    ticker.current = null;
    clearTimeout(flashTimer.current);
  }, []);
  useEffect(() => stopTimers, [stopTimers]);
  useEffect(() => {
    const onResize = () => setHeight(window.innerHeight);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);

  const generate = useCallback((n: number) => {
    stopTimers();
    setGrid(schulteGrid(n, random));
    setNext(1);
    setStarted(false);
    setElapsed(0);
    setWrong(0);
    setFlash(null);
    setSaved(false);
    state.current = { next: 1, done: false, started: false, wrong: 0, saved: false, finalMs: 0 };
  }, [random, stopTimers]);

  const toSizeChoice = useCallback(() => { generate(size); setPhase('setup'); }, [generate, size]);
  useBackAction(phase === 'setup' ? null : '← Boyut seçimine dön', toSizeChoice);

  const choose = (n: number) => {
    if (n !== size) setBest(null);
    setSize(n);
    generate(n);
    setPhase('board');
  };

  const click = (v: number) => {
    const s = state.current;
    if (phase !== 'board' || s.done) return;
    const t = clock.now();
    if (!s.started) {
      s.started = true;
      origin.current = t;
      setStarted(true);
      let shown = -1;
      ticker.current = startFrameRun({
        durationMs: Number.POSITIVE_INFINITY, clock,
        onFrame: () => {
          const ms = clock.now() - origin.current;
          const step = Math.floor(ms / CLOCK_REFRESH_MS);
          if (step !== shown) { shown = step; setElapsed(ms); }
        },
      });
    }
    if (v === s.next) {
      clearTimeout(flashTimer.current);
      setFlash(v);
      flashTimer.current = setTimeout(() => setFlash(null), HIGHLIGHT_MS);
      if (v === size * size) {
        const finalMs = t - origin.current;
        stopTimers();
        setFlash(null);
        s.done = true;
        s.finalMs = finalMs;
        setElapsed(finalMs);
        setBest((b) => (b === null || finalMs < b ? finalMs : b));
        setPhase('result');
      } else {
        s.next = v + 1;
        setNext(v + 1);
      }
    } else {
      s.wrong += 1;
      setWrong(s.wrong);
    }
  };

  const save = () => {
    const s = state.current;
    if (!s.done || s.saved) return;
    s.saved = true;
    setSaved(true);
    addSession(buildSchulteRecord(size, s.finalMs, s.wrong, now()) as unknown as ModuleSession);
  };

  if (phase === 'setup') {
    return (
      <section className="lx-reading-card lx-schulte-setup" aria-label="Sayı Tablosu">
        <div className="lx-eye-head" {...mark(LX_MARK.quietHidden)}>
          <button type="button" className="lx-button lx-button-quiet" {...mark(LX_MARK.back)} onClick={() => setMod('home')}>← Geri</button>
          <div>
            <h2 {...mark(LX_MARK.activityHeading)}>Sayı Tablosu</h2>
            <p className="lx-eye-line">Bir boyut seç. Açılan tabloda 1&apos;den başlayarak sayıları sırayla bul.</p>
          </div>
        </div>
        <div className="lx-schulte-sizes" role="group" aria-label="Tablo boyutu">
          {SCHULTE_SIZES.map((n) => (
            <button key={n} type="button" className="lx-schulte-size" onClick={() => choose(n)}>{`${n}×${n}`}</button>
          ))}
        </div>
      </section>
    );
  }

  if (phase === 'result') {
    return (
      <section className="lx-reading-card lx-eye-card" aria-labelledby="lx-schulte-done">
        <h2 id="lx-schulte-done">Tabloyu tamamladın</h2>
        <dl className="lx-schulte-figures">
          <div><dt>Süre</dt><dd>{schulteClock(elapsed)}</dd></div>
          <div><dt>Bulunan</dt><dd>{`${size * size}/${size * size}`}</dd></div>
          <div><dt>Yanlış</dt><dd>{wrong}</dd></div>
          {best !== null && <div><dt>Bu boyutta en iyi</dt><dd>{schulteBestLabel(best)}</dd></div>}
        </dl>
        <div className="lx-actions">
          <button type="button" className="lx-button lx-button-quiet" onClick={toSizeChoice}>Boyut seç</button>
          <button type="button" className="lx-button lx-button-quiet" onClick={() => { generate(size); setPhase('board'); }}>Yeni tablo</button>
          <button type="button" className="lx-button" disabled={saved} onClick={save}>{saved ? '✓ Kaydedildi' : 'Kaydet'}</button>
        </div>
      </section>
    );
  }

  const big = size >= 11;
  const font = schulteFontPx(size, height);
  return (
    <div className="lx-schulte-board">
      <div className="lx-schulte-status">
        <span className="lx-schulte-clock" aria-label="Süre">{schulteClock(elapsed)}</span>
        <span>{started ? `Sıradaki: ${next}` : 'İlk tıklamayla süre başlar'}</span>
        <span>{`Yanlış: ${wrong}`}</span>
      </div>
      <div className={big ? 'lx-schulte-grid lx-schulte-grid-big' : 'lx-schulte-grid'} role="grid" aria-label={`${size}×${size} sayı tablosu`}
        style={{ gridTemplateColumns: `repeat(${size}, 1fr)`, fontSize: `${font}px` }}>
        {Array.from({ length: size }, (_, r) => (
          <div key={r} role="row" className="lx-schulte-row">
            {grid.slice(r * size, r * size + size).map((v) => {
              const found = v < next;
              const cls = `lx-schulte-cell${found ? ' lx-schulte-found' : ''}${flash === v ? ' lx-schulte-flash' : ''}`;
              return (
                <button key={v} type="button" role="gridcell" className={cls} onClick={() => click(v)}
                  aria-label={found ? `${v}, bulundu` : String(v)}>{v}</button>
              );
            })}
          </div>
        ))}
      </div>
    </div>
  );
}
