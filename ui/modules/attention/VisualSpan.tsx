// "Görme Genişliği": letters flash around a central cross; say whether they were all the
// same. The module runs the rounds and saves; `LXVisualSpanView` only draws.
import { useRef, useState } from 'react';
import { useActivityPhase } from '../../shell/activity';
import type { ModuleSession } from '../../store';
import { LXActionButton } from '../reading/ActionButton';
import type { FrameRun } from '../reading/pacedRun';
import { attentionEnv } from './env';
import { BackButton, attentionRecord, fromTextEntry, mark, startTimeline, useOnceSave, useTeardown, useWindowKey } from './parts';
import { SPAN_NEXT_MS, SPAN_START, spanAccuracy, spanAnswer, spanLevel, spanRound, type SpanRound, type SpanState } from './spanRules';

export interface VisualSpanProps { setMod: (key: string) => void; addSession: (r: ModuleSession) => void }
export type SpanPhase = 'setup' | 'running' | 'result';
export type SpanFeedback = 'right' | 'wrong' | null;

export interface VisualSpanViewProps {
  phase: SpanPhase;
  round: SpanRound | null;
  shown: boolean;
  feedback: SpanFeedback;
  score: number;
  rounds: number;
  highest: number;
  level: number;
  saved: boolean;
  onStart(): void;
  onAnswer(answer: 'same' | 'diff'): void;
  onBack(): void;
  onAgain(): void;
  onSave(): void;
}

function SpanDrawing() {
  return (
    <svg width="120" height="90" viewBox="0 0 120 90" aria-hidden="true">
      {[[60, 12], [60, 78], [18, 45], [102, 45]].map(([x, y]) => (
        <g key={`${x}-${y}`}><rect x={x - 11} y={y - 11} width="22" height="22" rx="5" fill="#fff" stroke="#c9c1ad" />
          <text x={x} y={y + 5} textAnchor="middle" fontSize="14" fontWeight="700" fill="#1d2a35">A</text></g>
      ))}
      <text x="60" y="51" textAnchor="middle" fontSize="20" fontWeight="700" fill="#2f6f6a">+</text>
    </svg>
  );
}

export function LXVisualSpanView(p: VisualSpanViewProps) {
  if (p.phase === 'setup') {
    return (
      <section className="lx-att-card lx-att-intro" aria-label="Görme Genişliği">
        <BackButton onBack={p.onBack} />
        <div {...mark('intro')}>
          <h2 {...mark('activityHeading')}>Görme Genişliği</h2>
          <SpanDrawing />
          <p>Ortadaki + işaretine bak. Çevredeki harfleri karşılaştır.</p>
        </div>
        <div className="lx-span-rule"><span>← Aynıysa sol</span><span>Farklıysa sağ →</span></div>
        <div className="lx-actions"><LXActionButton label="Başla" onClick={p.onStart} autoFocus /></div>
      </section>
    );
  }
  if (p.phase === 'running') {
    return (
      <section className="lx-att-play lx-span" aria-label="Görme Genişliği">
        <BackButton onBack={p.onBack} />
        <div className="lx-span-stage">
          <span className="lx-span-cross" aria-hidden="true">+</span>
          {p.shown && p.round ? p.round.cells.map((c, i) => (
            <span key={i} className="lx-span-box" style={{ left: `${c.x}%`, top: `${c.y}%` }}>{c.letter}</span>
          )) : null}
          {p.feedback ? <span className={`lx-span-feedback lx-span-${p.feedback}`} role="status">{p.feedback === 'right' ? '✓ Doğru' : '✗ Yanlış'}</span> : null}
        </div>
        <div className="lx-actions lx-span-answers">
          <button type="button" className="lx-button" disabled={p.feedback !== null} onClick={() => p.onAnswer('same')}><span aria-hidden="true">← </span>Aynıysa sol</button>
          <button type="button" className="lx-button" disabled={p.feedback !== null} onClick={() => p.onAnswer('diff')}>Farklıysa sağ<span aria-hidden="true"> →</span></button>
        </div>
      </section>
    );
  }
  return (
    <section className="lx-att-card lx-att-result" aria-label="Sonuç">
      <span className="lx-kicker">Çalışmayı tamamladın</span>
      <div className="lx-att-breakdown">
        <div className="lx-att-figure"><span className="lx-att-figure-label">Doğruluk</span>
          <strong className="lx-att-figure-value">{`%${spanAccuracy(p.score, p.rounds)}`}</strong>
          <span className="lx-att-figure-detail">{`${p.score}/${p.rounds} doğru yanıt`}</span></div>
        <div className="lx-att-figure"><span className="lx-att-figure-label">En yüksek düzey</span>
          <strong className="lx-att-figure-value">{p.highest}</strong></div>
      </div>
      <div className="lx-actions">
        <LXActionButton label="Yeniden çalış" quiet onClick={p.onAgain} />
        <LXActionButton label="Kaydet" disabled={p.saved || p.rounds === 0} onClick={p.onSave} />
      </div>
    </section>
  );
}

export function VisualSpanModule({ setMod, addSession }: VisualSpanProps) {
  const [phase, setPhase] = useState<SpanPhase>('setup');
  const [state, setState] = useState<SpanState>(SPAN_START);
  const [round, setRound] = useState<SpanRound | null>(null);
  const [shown, setShown] = useState(false);
  const [feedback, setFeedback] = useState<SpanFeedback>(null);
  const [elapsed, setElapsed] = useState(0);
  const live = useRef({ state: SPAN_START, round: null as SpanRound | null, open: false, startedAt: 0 });
  const timer = useRef<FrameRun | null>(null);
  const { save, reset, saved } = useOnceSave(addSession);
  useActivityPhase(phase);

  const stop = () => { timer.current?.stop(); timer.current = null; };
  useTeardown(stop);
  const home = () => { stop(); live.current.open = false; setMod('home'); };

  const showRound = (level: number) => {
    stop();
    const r = spanRound(level, attentionEnv.random);
    live.current.round = r;
    live.current.open = true;
    setRound(r);
    setFeedback(null);
    setShown(false);
    // The letters appear with the first frame and stay for the level's display time from it.
    timer.current = startTimeline(attentionEnv.clock, [{ at: spanLevel(level).ms, run: () => setShown(false) }], () => setShown(true));
  };

  const start = () => {
    reset();
    live.current = { state: SPAN_START, round: null, open: false, startedAt: attentionEnv.now() };
    setState(SPAN_START);
    setPhase('running');
    showRound(1);
  };

  const answer = (a: 'same' | 'diff') => {
    const l = live.current;
    if (phase !== 'running' || !l.open || !l.round) return;
    l.open = false;
    stop();
    setShown(false);
    const correct = (a === 'same') === l.round.same;
    const next = spanAnswer(l.state, correct);
    l.state = next;
    setState(next);
    if (next.ended) {
      setElapsed(attentionEnv.now() - l.startedAt);
      setPhase('result');
      return;
    }
    setFeedback(correct ? 'right' : 'wrong');
    timer.current = startTimeline(attentionEnv.clock, [{ at: SPAN_NEXT_MS, run: () => showRound(next.level) }]);
  };

  useWindowKey(phase === 'running', (e) => {
    if (e.key !== 'ArrowLeft' && e.key !== 'ArrowRight') return;
    if (e.repeat || fromTextEntry(e)) return;
    e.preventDefault();
    answer(e.key === 'ArrowLeft' ? 'same' : 'diff');
  });

  const saveRun = () => {
    if (state.rounds === 0) return;
    const accuracy = spanAccuracy(state.score, state.rounds);
    save(attentionRecord('Görme Genişliği', 'Çevresel Görsel Dikkat', {
      attentionScore: accuracy, eyeAccuracy: accuracy, correctCount: state.score, roundCount: state.rounds,
      duration: Math.round(elapsed / 1000), maxLevel: state.highest, currentLevel: state.level, color: '#a78bfa',
    }));
    setPhase('setup');
  };

  return (
    <LXVisualSpanView phase={phase} round={round} shown={shown} feedback={feedback} score={state.score} rounds={state.rounds}
      highest={state.highest} level={state.level} saved={saved.current} onStart={start} onAnswer={answer} onBack={home}
      onAgain={() => { stop(); setPhase('setup'); }} onSave={saveRun} />
  );
}
