// "Bakış Hızı Testi": a dot lights on the left or right half; hit that side before it goes
// out. The dot's gap and lit time run on display frames, and the reaction time counts from
// the frame that lit it.
import { useRef, useState } from 'react';
import { useActivityPhase } from '../../shell/activity';
import type { ModuleSession } from '../../store';
import { LXActionButton } from '../reading/ActionButton';
import type { FrameRun } from '../reading/pacedRun';
import { attentionEnv } from './env';
import { BackButton, attentionRecord, mark, startTimeline, useOnceSave, useTeardown, useWindowKey } from './parts';
import {
  LEVEL_KEYS, SACCADE_FIRST_GAP, SACCADE_GAP_AFTER_HIT, SACCADE_GAP_AFTER_TIMEOUT, SACCADE_LEVELS, SACCADE_ROUNDS,
  accuracySymbol, meanOrZero, saccadeAccuracy, saccadeComment, type LevelKey,
} from './spanRules';

export interface SaccadeProps { setMod: (key: string) => void; addSession: (r: ModuleSession) => void }
type Side = 'left' | 'right';

interface Live { round: number; hits: number; misses: number; side: Side | null; lit: boolean; litAt: number; times: number[]; startedAt: number }
const fresh = (): Live => ({ round: 0, hits: 0, misses: 0, side: null, lit: false, litAt: 0, times: [], startedAt: 0 });

export function SaccadeTestModule({ setMod, addSession }: SaccadeProps) {
  const [phase, setPhase] = useState<'setup' | 'running' | 'result'>('setup');
  const [level, setLevel] = useState<LevelKey>('medium');
  const [view, setView] = useState<Live>(fresh);
  const [elapsed, setElapsed] = useState(0);
  const live = useRef<Live>(fresh());
  const timer = useRef<FrameRun | null>(null);
  const { save, reset } = useOnceSave(addSession);
  useActivityPhase(phase);
  const info = SACCADE_LEVELS[level];

  const stop = () => { timer.current?.stop(); timer.current = null; };
  useTeardown(stop);
  const home = () => { stop(); setMod('home'); };
  const publish = () => setView({ ...live.current, times: live.current.times.slice() });

  const finish = () => {
    stop();
    setElapsed(attentionEnv.now() - live.current.startedAt);
    publish();
    setPhase('result');
  };

  const nextRound = (gap: number) => {
    stop();
    const l = live.current;
    if (l.round >= SACCADE_ROUNDS) { finish(); return; }
    l.lit = false;
    l.side = null;
    publish();
    timer.current = startTimeline(attentionEnv.clock, [
      { at: gap, run: (ts) => { l.side = attentionEnv.random() < 0.5 ? 'left' : 'right'; l.lit = true; l.litAt = ts; publish(); } },
      { at: gap + info.ms, run: () => { if (!l.lit) return; l.lit = false; l.misses += 1; l.round += 1; publish(); nextRound(SACCADE_GAP_AFTER_TIMEOUT); } },
    ]);
  };

  const start = () => {
    reset();
    live.current = { ...fresh(), startedAt: attentionEnv.now() };
    setPhase('running');
    nextRound(SACCADE_FIRST_GAP);
  };

  const respond = (side: Side) => {
    const l = live.current;
    if (phase !== 'running' || !l.lit) return;
    if (side !== l.side) { l.misses += 1; publish(); return; }
    l.lit = false;
    l.hits += 1;
    l.times.push(Math.max(0, attentionEnv.clock.now() - l.litAt));
    l.round += 1;
    nextRound(SACCADE_GAP_AFTER_HIT);
  };

  useWindowKey(phase === 'running', (e) => {
    if (e.key !== 'ArrowLeft' && e.key !== 'ArrowRight') return;
    e.preventDefault();
    if (e.repeat) return;
    respond(e.key === 'ArrowLeft' ? 'left' : 'right');
  });

  const accuracy = saccadeAccuracy(view.hits);
  const mean = meanOrZero(view.times);
  const saveRun = () => {
    save(attentionRecord('Sakkad Hız Testi', `Sağ-Sol Görsel Tepki — ${info.label}`, {
      attentionScore: accuracy, eyeAccuracy: accuracy, correctCount: view.hits, wrongCount: view.misses, reactionTime: mean,
      duration: Math.round(elapsed / 1000), level, color: '#a78bfa',
    }));
    setPhase('setup');
  };

  if (phase === 'setup') {
    return (
      <section className="lx-att-card lx-saccade-setup" aria-label="Bakış Hızı Testi">
        <BackButton onBack={home} />
        <h2 {...mark('activityHeading')}>⚡ Bakış Hızı Testi</h2>
        <span className="lx-note-badge" {...mark('note')}>🔬 Beliren noktaya tıkla — göz atlama hızını ölçer (Rayner, 1998)</span>
        <span className="lx-field-label lx-att-label">Zorluk</span>
        <div className="lx-att-levels" role="group" aria-label="Zorluk">
          {LEVEL_KEYS.map((k) => (
            <button key={k} type="button" className={k === level ? 'lx-chip lx-chip-on' : 'lx-chip'} aria-pressed={k === level} onClick={() => setLevel(k)}>
              {SACCADE_LEVELS[k].label} <small>{`${SACCADE_LEVELS[k].ms}ms`}</small>
            </button>
          ))}
        </div>
        <div className="lx-att-hintbox">
          <p {...mark('quietHidden')}>💡 Sol ya da sağda beliren noktada <strong>sol veya sağ ok tuşuna bas</strong>.
            {` Fareyle tıklama da kullanılabilir. ${SACCADE_ROUNDS} tur · ${info.ms}ms görünme süresi · ortalama görsel tepki süresi ölçülür.`}</p>
        </div>
        <div className="lx-actions"><LXActionButton label={`▶ Başlat (${SACCADE_ROUNDS} tur)`} onClick={start} autoFocus /></div>
      </section>
    );
  }
  if (phase === 'running') {
    return (
      <section className="lx-att-play lx-saccade" aria-label="Bakış Hızı Testi">
        <BackButton onBack={home} />
        <div className="lx-att-figs">
          <span><small {...mark('quietHidden')}>Tur</small> <strong>{`${Math.min(view.round + 1, SACCADE_ROUNDS)}/${SACCADE_ROUNDS}`}</strong></span>
          <span><small>İsabet</small> <strong>{view.hits}</strong></span>
          <span><small>Kaçırılan</small> <strong>{view.misses}</strong></span>
        </div>
        <div className="lx-saccade-halves">
          {(['left', 'right'] as const).map((s) => {
            const on = view.lit && view.side === s;
            return (
              <button key={s} type="button" className="lx-saccade-half" aria-label={s === 'left' ? 'Sol' : 'Sağ'} onClick={() => respond(s)}>
                <span className="lx-saccade-label">{s === 'left' ? 'Sol' : 'Sağ'}</span>
                <span className={on ? 'lx-saccade-dot lx-saccade-on' : 'lx-saccade-dot'} data-lx-lit={on ? 'true' : 'false'}
                  style={on ? { background: info.color, boxShadow: `0 0 28px 8px ${info.color}` } : undefined} />
              </button>
            );
          })}
        </div>
      </section>
    );
  }
  return (
    <section className="lx-att-card lx-att-result" aria-label="Sonuç">
      <p className="lx-att-icon" aria-hidden="true">{accuracySymbol(accuracy)}</p>
      <div className="lx-att-breakdown">
        <div className="lx-att-figure"><span className="lx-att-figure-label">İsabet</span><strong className="lx-att-figure-value">{`${view.hits}/${SACCADE_ROUNDS}`}</strong></div>
        <div className="lx-att-figure"><span className="lx-att-figure-label">Doğruluk</span><strong className="lx-att-figure-value">{`%${accuracy}`}</strong></div>
        <div className="lx-att-figure"><span className="lx-att-figure-label">Ort. Reaksiyon</span><strong className="lx-att-figure-value">{`${mean}ms`}</strong></div>
      </div>
      <p>{saccadeComment(mean, view.hits)}</p>
      <div className="lx-actions">
        <LXActionButton label="🔄 Tekrar" quiet onClick={() => setPhase('setup')} />
        <LXActionButton label="✓ Kaydet" onClick={saveRun} />
      </div>
    </section>
  );
}
