// "Ortadaki Oku Bul": name the direction of the middle sign among four flanking signs, 36
// trials. Each trial appears on a display frame; its reaction time counts from that frame.
import { useRef, useState } from 'react';
import { useActivityPhase } from '../../shell/activity';
import type { ModuleSession } from '../../store';
import type { FrameRun } from '../reading/pacedRun';
import { LXActivityResult } from './ActivityResult';
import { attentionEnv } from './env';
import { AttentionIntro, BackButton, ProgressBar, attentionRecord, showOnFrame, useOnceSave, useTeardown, useWindowKey } from './parts';
import { FLANKER_TRIALS, flankerScore, flankerSigns, flankerTrial, meanRounded, type Direction, type FlankerTrial } from './trialRules';

export interface FlankerProps { setMod: (key: string) => void; addSession: (r: ModuleSession) => void }

export function ReadingFlankerModule({ setMod, addSession }: FlankerProps) {
  const [phase, setPhase] = useState<'intro' | 'play' | 'result'>('intro');
  const [trial, setTrial] = useState(0);
  const [item, setItem] = useState<FlankerTrial | null>(null);
  const [visible, setVisible] = useState(false);
  const [result, setResult] = useState({ correct: 0, score: 0 });
  const live = useRef({ trial: 0, shownAt: Number.NaN, answered: true, correct: 0, times: [] as number[], item: null as FlankerTrial | null });
  const frame = useRef<FrameRun | null>(null);
  const { save, reset } = useOnceSave(addSession);
  useActivityPhase(phase);

  const stop = () => { frame.current?.stop(); frame.current = null; };
  useTeardown(stop);
  const home = () => { stop(); setMod('home'); };

  const present = (r: number) => {
    const next = flankerTrial(r, attentionEnv.random);
    const l = live.current;
    l.trial = r;
    l.item = next;
    l.answered = false;
    l.shownAt = Number.NaN;
    setTrial(r);
    setItem(next);
    setVisible(false);
    stop();
    frame.current = showOnFrame(attentionEnv.clock, () => setVisible(true), (ts) => { l.shownAt = ts; });
  };

  const start = () => {
    reset();
    live.current = { trial: 0, shownAt: Number.NaN, answered: true, correct: 0, times: [], item: null };
    setPhase('play');
    present(0);
  };

  const answer = (dir: Direction) => {
    const l = live.current;
    if (phase !== 'play' || l.answered || !l.item || Number.isNaN(l.shownAt)) return;
    l.answered = true;
    if (dir === l.item.target) {
      l.correct += 1;
      l.times.push(Math.max(0, attentionEnv.clock.now() - l.shownAt));
    }
    if (l.trial + 1 < FLANKER_TRIALS) { present(l.trial + 1); return; }
    stop();
    const score = flankerScore(l.correct);
    save(attentionRecord('Flanker', 'Ortadaki Oku Bul', {
      attentionScore: score, averageReactionMs: meanRounded(l.times), trialCount: FLANKER_TRIALS, color: '#f59e0b',
    }));
    setResult({ correct: l.correct, score });
    setPhase('result');
  };

  useWindowKey(phase === 'play', (e) => {
    if (e.key !== 'ArrowLeft' && e.key !== 'ArrowRight') return;
    e.preventDefault();
    if (e.repeat) return;
    answer(e.key === 'ArrowLeft' ? 'left' : 'right');
  });

  if (phase === 'intro') {
    return (
      <AttentionIntro heading="Ortadaki Oku Bul" icon="↔️" startLabel="Başla" onStart={start} onBack={home}
        lines={['← Sol tuş · Sağ tuş →']} />
    );
  }
  if (phase === 'result') {
    return (
      <LXActivityResult title="Ortadaki Oku Bul Tamamlandı" score={result.score} color="#f59e0b" onAgain={start} onHome={home}
        detail={`${result.correct}/${FLANKER_TRIALS} doğru`} />
    );
  }
  return (
    <section className="lx-att-center lx-flanker" aria-label="Ortadaki Oku Bul">
      <BackButton onBack={home} />
      <div className="lx-flanker-wrap">
        <ProgressBar value={(trial + 1) / FLANKER_TRIALS} label="İlerleme" />
        <div className={`lx-flanker-card${item?.sign === 'word' ? ' lx-flanker-words' : ''}`} aria-live="off">
          {item && visible ? flankerSigns(item).map((s, i) => <span key={i} className={i === 2 ? 'lx-flanker-target' : undefined}>{s}</span>) : null}
        </div>
        <div className="lx-actions lx-flanker-buttons">
          <button type="button" className="lx-button" onClick={() => answer('left')}>← Sol</button>
          <button type="button" className="lx-button" onClick={() => answer('right')}>Sağ →</button>
        </div>
      </div>
    </section>
  );
}
