// "Odak Genişletme": keep the eyes on a changing centre shape while a character flashes to the
// left or right, then type the character and pick the last centre shape. The horizontal
// distance grows with right answers and shrinks with wrong ones. Every flash runs on display
// frames from the frame that draws it.
import { useRef, useState } from 'react';
import { useActivityPhase } from '../../shell/activity';
import { sessionStore, type ModuleSession } from '../../store';
import { LXActionButton } from '../reading/ActionButton';
import type { FrameRun } from '../reading/pacedRun';
import { isProgrammeMode } from '../reading/route';
import { attentionEnv } from './env';
import { BackButton, attentionRecord, mark, startTimeline, useOnceSave, useTeardown } from './parts';
import {
  FOCUS_EXPAND_CENTER_SYMBOLS, FOCUS_EXPAND_LEVELS, FOCUS_ROUNDS, LEVEL_KEYS, accuracySymbol, focusCenterShapes, focusComment,
  focusExpandMakePosition, focusExpandMakeValue, focusExpandNormalizeAnswer, focusExpandSideOrder, focusNextSpread, isLevelKey,
  type LevelKey,
} from './spanRules';

export interface FocusExpandProps { setMod: (key: string) => void; addSession: (r: ModuleSession) => void }
export const FOCUS_LEVEL_ROUTE = 'smart_focus_expand_level';

/** The level a run opens with: in a programme step the route's level, else easy. */
export function focusOpeningLevel(): { level: LevelKey; programme: boolean } {
  const programme = isProgrammeMode();
  const routed = sessionStore.get(FOCUS_LEVEL_ROUTE);
  return { level: programme && isLevelKey(routed) ? routed : 'easy', programme };
}

interface Item { value: string; first: string; final: string; side: -1 | 1; x: number; y: number }
interface Live {
  spread: number; order: Array<-1 | 1>; answered: number; score: number; times: number[]; prev: string | null;
  item: Item | null; open: boolean; answerAt: number; startedAt: number;
}

export function FocusExpandModule({ setMod, addSession }: FocusExpandProps) {
  const [opening] = useState(focusOpeningLevel);
  const [level, setLevel] = useState<LevelKey>(opening.level);
  const [phase, setPhase] = useState<'setup' | 'running' | 'result'>('setup');
  const [stage, setStage] = useState<{ item: Item | null; shape: string | null; showChar: boolean; open: boolean; feedback: boolean | null }>(
    { item: null, shape: null, showChar: false, open: false, feedback: null });
  const [typed, setTyped] = useState('');
  const [shape, setShape] = useState<string | null>(null);
  const [figures, setFigures] = useState({ answered: 0, score: 0, spread: FOCUS_EXPAND_LEVELS[opening.level].start, times: [] as number[] });
  const [savedView, setSavedView] = useState(false);
  const live = useRef<Live | null>(null);
  const timer = useRef<FrameRun | null>(null);
  const { save, reset } = useOnceSave(addSession, opening.programme);
  useActivityPhase(phase);
  const info = FOCUS_EXPAND_LEVELS[level];

  const stop = () => { timer.current?.stop(); timer.current = null; };
  useTeardown(stop);
  const home = () => { stop(); setMod('home'); };

  const publish = (l: Live) => setFigures({ answered: l.answered, score: l.score, spread: l.spread, times: l.times.slice() });

  const showNext = () => {
    const l = live.current;
    if (!l) return;
    if (l.answered >= FOCUS_ROUNDS) { stop(); setPhase('result'); return; }
    const value = focusExpandMakeValue(info.chars, l.prev, attentionEnv.random);
    l.prev = value;
    const side = l.order[l.answered % l.order.length];
    const offset = -6 + Math.floor(attentionEnv.random() * 13);
    const { x, y } = focusExpandMakePosition(l.spread, side, offset);
    const { first, final } = focusCenterShapes(attentionEnv.random);
    const item: Item = { value, first, final, side, x, y };
    l.item = item;
    l.open = false;
    setTyped('');
    setShape(null);
    stop();
    timer.current = startTimeline(attentionEnv.clock, [
      { at: Math.round(0.48 * info.ms), run: () => setStage((s) => ({ ...s, shape: final })) },
      { at: info.ms, run: (ts) => { l.open = true; l.answerAt = ts; setStage({ item, shape: null, showChar: false, open: true, feedback: null }); } },
    ], () => setStage({ item, shape: first, showChar: true, open: false, feedback: null }));
  };

  const start = () => {
    stop();
    reset();
    setSavedView(false);
    const l: Live = { spread: info.start, order: focusExpandSideOrder(FOCUS_ROUNDS, attentionEnv.random), answered: 0, score: 0, times: [],
      prev: null, item: null, open: false, answerAt: 0, startedAt: attentionEnv.now() };
    live.current = l;
    publish(l);
    setStage({ item: null, shape: null, showChar: false, open: false, feedback: null });
    setPhase('running');
    timer.current = startTimeline(attentionEnv.clock, [{ at: 500, run: showNext }]);
  };

  const ready = typed.trim() !== '' && shape !== null;
  const answer = () => {
    const l = live.current;
    if (!l || !l.open || !l.item || !ready) return;
    l.open = false;
    const right = focusExpandNormalizeAnswer(typed) === focusExpandNormalizeAnswer(l.item.value) && shape === l.item.final;
    l.times.push(Math.max(0, attentionEnv.clock.now() - l.answerAt));
    l.answered += 1;
    if (right) l.score += 1;
    l.spread = focusNextSpread(l.spread, right, info);
    publish(l);
    setStage((s) => ({ ...s, open: true, feedback: right }));
    stop();
    timer.current = startTimeline(attentionEnv.clock, [
      { at: 600, run: () => { if (l.answered >= FOCUS_ROUNDS) { stop(); setPhase('result'); } else setStage({ item: null, shape: null, showChar: false, open: false, feedback: null }); } },
      { at: 900, run: showNext },
    ]);
  };

  const accuracy = figures.answered > 0 ? Math.round((figures.score / figures.answered) * 100) : 0;
  const meanMs = figures.times.length ? Math.round(figures.times.reduce((a, b) => a + b, 0) / figures.times.length) : null;

  const saveRun = () => {
    const l = live.current;
    if (!l || savedView) return;
    const done = save(attentionRecord('Odak Genişletme', `Çevresel Öğe Tanıma — ${info.label}`, {
      attentionScore: accuracy, eyeAccuracy: accuracy, correctCount: l.score, roundCount: l.answered, avgResponseMs: meanMs,
      stimulusMs: info.ms, duration: Math.round((attentionEnv.now() - l.startedAt) / 1000), level,
      workingMemoryLoad: info.chars + 1, peripheralSpread: l.spread, startingSpread: info.start, centerFixationTask: true,
      centerSymbolChange: true, horizontalTargets: true, balancedSides: true, taskType: 'peripheral_working_memory',
      automaticLevel: opening.programme, color: '#2dd4bf',
    }));
    if (!done) return;
    setSavedView(true);
    // Free practice goes home after a moment; a programme step stays and the daily flow leads on.
    if (!opening.programme) timer.current = startTimeline(attentionEnv.clock, [{ at: 900, run: () => setMod('home') }]);
  };

  if (phase === 'setup') {
    return (
      <section className="lx-att-card lx-focus-setup" aria-label="Odak Genişletme">
        <BackButton onBack={home} />
        <h2 {...mark('activityHeading')}>🔭 Odak Genişletme</h2>
        <span className="lx-note-badge" {...mark('note')}>🔬 Merkezdeki şekli izle · Soldaki/sağdaki işareti fark et · Başarıya göre yatay mesafeyi artır</span>
        {opening.programme ? (
          <p className="lx-notice lx-att-label">{`Başlangıç düzeyi: ${info.label} · ${info.ms} ms · mesafe başarıya göre değişir`}</p>
        ) : (
          <>
            <span className="lx-field-label lx-att-label">Yatay Uzaklık</span>
            <div className="lx-att-levels" role="group" aria-label="Yatay Uzaklık">
              {LEVEL_KEYS.map((k) => (
                <button key={k} type="button" className={k === level ? 'lx-chip lx-chip-on' : 'lx-chip'} aria-pressed={k === level}
                  onClick={() => { setLevel(k); setFigures((f) => ({ ...f, spread: FOCUS_EXPAND_LEVELS[k].start })); }}>
                  {FOCUS_EXPAND_LEVELS[k].label} <small>{`${FOCUS_EXPAND_LEVELS[k].ms}ms`}</small>
                </button>
              ))}
            </div>
          </>
        )}
        <div className="lx-att-hintbox">
          <p>💡 <strong>Merkezde beliren şekle bak</strong> ve gözlerini yana çevirme.
            {` Solda ya da sağda beliren ${info.chars} karakteri fark et. Merkezdeki şekil bir kez değişir: kaybolunca çevre karakterini yaz ve merkezde en son gördüğün şekli seç. Doğru yanıt mesafeyi artırır, yanlış yanıt azaltır.`}</p>
        </div>
        <div className="lx-actions"><LXActionButton label={`▶ Başlat (${FOCUS_ROUNDS} tur)`} onClick={start} autoFocus /></div>
      </section>
    );
  }
  if (phase === 'running') {
    const it = stage.item;
    const frameCls = stage.feedback === null ? '' : stage.feedback ? ' lx-focus-right' : ' lx-focus-wrong';
    return (
      <section className="lx-att-play lx-focus" aria-label="Odak Genişletme">
        <BackButton onBack={home} />
        <div className="lx-att-figs">
          <span><small {...mark('quietHidden')}>Tur</small> <strong>{`${Math.min(figures.answered + 1, FOCUS_ROUNDS)}/${FOCUS_ROUNDS}`}</strong></span>
          <span><small>Doğru</small> <strong>{figures.score}</strong></span>
          <span><small>Yatay mesafe</small> <strong>{`%${Math.round(figures.spread)}`}</strong></span>
        </div>
        <div className="lx-focus-stage">
          <span className="lx-focus-center" aria-hidden="true">{stage.shape ?? '+'}</span>
          {it && stage.showChar ? <span className="lx-focus-char" data-lx-char="" style={{ left: `${it.x}%`, top: `${it.y}%` }}>{it.value}</span> : null}
          {!it && !stage.open ? <span className="lx-focus-wait">Hazır ol…</span> : null}
        </div>
        {stage.open ? (
          <div className={`lx-focus-panel${frameCls}`}>
            <label className="lx-field-label" htmlFor="lx-focus-input">1 · Çevrede ne gördün?</label>
            <input id="lx-focus-input" className="lx-focus-input" autoComplete="off" autoFocus placeholder="Çevredeki karakter" value={typed}
              disabled={stage.feedback !== null} onChange={(e) => setTyped(e.target.value.toLocaleUpperCase('tr-TR'))}
              onKeyDown={(e) => { if (e.key === 'Enter') { e.preventDefault(); answer(); } }} />
            <span className="lx-field-label">2 · Son gördüğün şekli seç.</span>
            <div className="lx-focus-shapes" role="group" aria-label="Şekiller">
              {FOCUS_EXPAND_CENTER_SYMBOLS.map((s) => (
                <button key={s} type="button" className={s === shape ? 'lx-chip lx-chip-on' : 'lx-chip'} aria-pressed={s === shape}
                  disabled={stage.feedback !== null} onClick={() => setShape(s)}>{s}</button>
              ))}
            </div>
            <div className="lx-actions"><LXActionButton label="✓ Yanıtı Kontrol Et" disabled={!ready || stage.feedback !== null} onClick={answer} /></div>
          </div>
        ) : null}
      </section>
    );
  }
  return (
    <section className="lx-att-card lx-att-result" aria-label="Sonuç">
      <p className="lx-att-icon" aria-hidden="true">{accuracySymbol(accuracy)}</p>
      <div className="lx-att-breakdown">
        <div className="lx-att-figure"><span className="lx-att-figure-label">Doğru</span><strong className="lx-att-figure-value">{`${figures.score}/${figures.answered}`}</strong></div>
        <div className="lx-att-figure"><span className="lx-att-figure-label">Doğruluk</span><strong className="lx-att-figure-value">{`%${accuracy}`}</strong></div>
        <div className="lx-att-figure"><span className="lx-att-figure-label">Ort. Yanıt</span><strong className="lx-att-figure-value">{meanMs === null ? '-' : `${meanMs}ms`}</strong></div>
      </div>
      <p>{focusComment(accuracy)}</p>
      <div className="lx-actions">
        <LXActionButton label="🔄 Tekrar" quiet onClick={() => { stop(); setPhase('setup'); }} />
        <LXActionButton label={savedView ? '✓ Kaydedildi · geçiliyor' : '✓ Kaydet'} disabled={savedView} onClick={saveRun} />
      </div>
    </section>
  );
}
