// "Kelime Büyüteci": find the target word among its look-alikes, 24 rounds, each round a
// different family. Saved automatically after the last round.
import { useState } from 'react';
import { useActivityPhase } from '../../shell/activity';
import type { ModuleSession } from '../../store';
import { LXActivityResult } from './ActivityResult';
import { attentionEnv } from './env';
import { AttentionIntro, BackButton, ProgressBar, attentionRecord, mark, useOnceSave } from './parts';
import { MAGNIFIER_ROUNDS, magnifierOrder, magnifierRound, magnifierScore, type MagnifierRound } from './searchRules';

export interface MagnifierProps { setMod: (key: string) => void; addSession: (r: ModuleSession) => void }

interface Run { order: number[]; round: number; prepared: MagnifierRound; errors: number; times: number[]; roundStart: number }

function prepare(order: number[], round: number): MagnifierRound {
  return magnifierRound(order[round], round, attentionEnv.random);
}

function MagnifierDrawing() {
  return (
    <svg className="lx-mag-drawing" width="120" height="80" viewBox="0 0 120 80" aria-hidden="true">
      <rect x="4" y="10" width="48" height="22" rx="6" fill="#e6e0d2" />
      <rect x="4" y="44" width="48" height="22" rx="6" fill="#e6e0d2" />
      <rect x="60" y="10" width="48" height="22" rx="6" fill="#b9cfc9" />
      <circle cx="84" cy="52" r="16" fill="none" stroke="#2f6f6a" strokeWidth="5" />
      <line x1="96" y1="64" x2="112" y2="78" stroke="#2f6f6a" strokeWidth="6" strokeLinecap="round" />
    </svg>
  );
}

export function ReadingMagnifierModule({ setMod, addSession }: MagnifierProps) {
  const [phase, setPhase] = useState<'intro' | 'play' | 'result'>('intro');
  const [run, setRun] = useState<Run | null>(null);
  const [score, setScore] = useState(0);
  const { save, reset } = useOnceSave(addSession, true);
  useActivityPhase(phase);
  const home = () => setMod('home');

  const start = () => {
    const order = magnifierOrder(attentionEnv.random);
    reset();
    setRun({ order, round: 0, prepared: prepare(order, 0), errors: 0, times: [], roundStart: attentionEnv.clock.now() });
    setPhase('play');
  };

  const pick = (word: string) => {
    if (!run || phase !== 'play') return;
    if (word !== run.prepared.target) {
      setRun({ ...run, errors: run.errors + 1 });
      return;
    }
    const times = [...run.times, attentionEnv.clock.now() - run.roundStart];
    const next = run.round + 1;
    if (next < MAGNIFIER_ROUNDS) {
      setRun({ ...run, round: next, prepared: prepare(run.order, next), times, roundStart: attentionEnv.clock.now() });
      return;
    }
    const correct = times.length;
    const s = magnifierScore(correct, run.errors);
    save(attentionRecord('Büyüteç', 'Kelime Büyüteci', {
      attentionScore: s, accuracy: s, averageReactionMs: Math.round(times.reduce((a, b) => a + b, 0) / times.length),
      trialCount: MAGNIFIER_ROUNDS, color: '#22d3ee',
    }));
    setScore(s);
    setRun({ ...run, times, round: next });
    setPhase('result');
  };

  if (phase === 'intro' || !run) {
    return (
      <AttentionIntro heading="Kelime Büyüteci" drawing={<MagnifierDrawing />} startLabel="Başla" onStart={start} onBack={home}
        lines={['Üstte yazan sözcüğü, ona benzeyen sözcüklerin arasında bul ve dokun.']} />
    );
  }
  if (phase === 'result') {
    return (
      <LXActivityResult title="Büyüteç Tamamlandı" score={score} color="#22d3ee" onAgain={start} onHome={home}
        detail={`${run.times.length}/${MAGNIFIER_ROUNDS} hedef · ${run.errors} yanlış dokunma`} />
    );
  }
  const { prepared } = run;
  return (
    <section className="lx-att-play lx-mag" aria-label="Kelime Büyüteci">
      <BackButton onBack={home} />
      <p className="lx-att-line" {...mark('runningChrome')}>{`Tur ${run.round + 1}/${MAGNIFIER_ROUNDS} · Farklı hedef`}</p>
      <p className="lx-att-line">{`${prepared.cells} sözcük · Yanlış ${run.errors}`}</p>
      <ProgressBar value={run.round / MAGNIFIER_ROUNDS} label="İlerleme" />
      <div className="lx-mag-target" aria-live="polite">
        <span>BULMAN GEREKEN SÖZCÜK</span>
        <strong>{prepared.target}</strong>
      </div>
      <div className="lx-mag-grid" role="group" aria-label="Sözcükler">
        {prepared.words.map((w) => (
          <button key={`${run.round}-${w}`} type="button" className="lx-mag-word" onClick={() => pick(w)}>{w}</button>
        ))}
      </div>
    </section>
  );
}
