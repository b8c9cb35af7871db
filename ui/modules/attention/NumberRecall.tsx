// "Sayıları Hatırla": digits hidden in a fast letter stream, recalled in order, 10 rounds.
// The stream runs on display frames, each item 260 ms from the frame that draws it.
import { useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { useActivityPhase } from '../../shell/activity';
import type { ModuleSession } from '../../store';
import { LXActionButton } from '../reading/ActionButton';
import { startPacedRun, type PacedRun } from '../reading/pacedRun';
import { LXActivityResult } from './ActivityResult';
import { attentionEnv } from './env';
import { AttentionIntro, BackButton, ProgressBar, attentionRecord, mark, useOnceSave, useTeardown } from './parts';
import {
  BLINK_DIGITS, BLINK_ITEM_MS, BLINK_ROUNDS, BLINK_STREAM, blinkGained, blinkPercent, blinkProgress, buildBlinkRound, type BlinkRound,
} from './trialRules';

export interface NumberRecallProps { setMod: (key: string) => void; addSession: (r: ModuleSession) => void }

interface Totals { round: number; correct: number; shown: number; level: number; streak: number }
const FRESH: Totals = { round: 0, correct: 0, shown: 0, level: 2, streak: 0 };

export function AttentionBlinkModule({ setMod, addSession }: NumberRecallProps) {
  const [phase, setPhase] = useState<'intro' | 'stream' | 'recall' | 'result'>('intro');
  const [totals, setTotals] = useState<Totals>(FRESH);
  const [round, setRound] = useState<BlinkRound | null>(null);
  const [item, setItem] = useState(-1);
  const [chosen, setChosen] = useState<string[]>([]);
  const run = useRef<PacedRun | null>(null);
  const { save, reset } = useOnceSave(addSession);
  useActivityPhase(phase);

  const stop = () => { run.current?.stop(); run.current = null; };
  useTeardown(stop);
  const home = () => { stop(); setMod('home'); };

  const stream = (level: number) => {
    stop();
    const r = buildBlinkRound(level, attentionEnv.random);
    setRound(r);
    setChosen([]);
    setItem(-1);
    setPhase('stream');
    run.current = startPacedRun({
      count: BLINK_STREAM,
      tickMs: BLINK_ITEM_MS,
      clock: attentionEnv.clock,
      onGroup: (i) => flushSync(() => setItem(i)),
      onEnd: () => { run.current = null; flushSync(() => { setItem(-1); setPhase('recall'); }); },
    });
  };

  const start = () => {
    reset();
    setTotals(FRESH);
    stream(FRESH.level);
  };

  const choose = (d: string) => {
    if (!round || phase !== 'recall' || chosen.length >= round.n || chosen.includes(d)) return;
    setChosen([...chosen, d]);
  };
  const undo = (i: number) => {
    if (phase === 'recall' && i === chosen.length - 1) setChosen(chosen.slice(0, -1));
  };
  const check = () => {
    if (!round || phase !== 'recall' || chosen.length !== round.n) return;
    const gained = blinkGained(chosen, round.targets);
    const next = blinkProgress(totals.level, totals.streak, gained === round.n);
    const t: Totals = { round: totals.round + 1, correct: totals.correct + gained, shown: totals.shown + round.n, ...next };
    setTotals(t);
    if (t.round < BLINK_ROUNDS) { stream(t.level); return; }
    save(attentionRecord('Dikkat Körlüğü', 'Sayıları Hatırla', {
      attentionScore: blinkPercent(t.correct, t.shown), highestTargetCount: t.level, color: '#ec4899',
    }));
    setPhase('result');
  };

  if (phase === 'intro' || !round) {
    return (
      <AttentionIntro heading="Sayıları Hatırla" icon="🔢" startLabel="Başla" onStart={start} onBack={home}
        lines={['Hızla geçen harflerin arasında rakamlar saklı. Rakamları gördüğün sırayla aklında tut.']} />
    );
  }
  if (phase === 'result') {
    return (
      <LXActivityResult title="Sayıları Hatırla" score={blinkPercent(totals.correct, totals.shown)} color="#ec4899" onAgain={start} onHome={home}
        detail={`${totals.correct}/${totals.shown} hedef doğru sırayla hatırlandı · ulaşılan düzey ${totals.level} rakam`} />
    );
  }
  const n = round.n;
  if (phase === 'stream') {
    const it = item >= 0 ? round.items[item] : null;
    return (
      <section className="lx-att-center lx-blink" aria-label="Harf akışı">
        <BackButton onBack={home} />
        <div className="lx-blink-wrap">
          <div {...mark('runningChrome')}>
            <p className="lx-att-line">{`Tur ${totals.round + 1}/${BLINK_ROUNDS}`}</p>
            <p className="lx-att-line">{`Düzey: ${n} rakam`}</p>
          </div>
          <ProgressBar value={totals.round / BLINK_ROUNDS} label="İlerleme" />
          <div className="lx-blink-stage" aria-hidden="true">
            {it ? <span className="lx-blink-item" data-lx-item={item} style={{ left: `${it.x}%`, top: `${it.y}%` }}>{it.char}</span> : null}
          </div>
        </div>
      </section>
    );
  }
  return (
    <section className="lx-att-card lx-blink-recall" aria-labelledby="lx-blink-h">
      <BackButton onBack={home} />
      <h2 id="lx-blink-h">Rakamları sırayla seç</h2>
      <p className="lx-att-line">{`${n} rakam`}</p>
      <p className="lx-hint">Yanlış seçtiysen kutuya dokunarak son seçimi geri alabilirsin.</p>
      <div className="lx-blink-boxes" role="group" aria-label="Yanıtın">
        {Array.from({ length: n }, (_, i) => (
          <button key={i} type="button" className="lx-blink-box" aria-label={`${i + 1}. rakam: ${chosen[i] ?? 'boş'}`}
            disabled={i !== chosen.length - 1} onClick={() => undo(i)}>{chosen[i] ?? '?'}</button>
        ))}
      </div>
      <div className="lx-blink-digits" role="group" aria-label="Rakamlar">
        {[...BLINK_DIGITS].map((d) => (
          <button key={d} type="button" className="lx-blink-digit" disabled={chosen.includes(d) || chosen.length >= n} onClick={() => choose(d)}>{d}</button>
        ))}
      </div>
      <div className="lx-actions"><LXActionButton label="Yanıtı Kontrol Et" disabled={chosen.length !== n} onClick={check} /></div>
    </section>
  );
}
