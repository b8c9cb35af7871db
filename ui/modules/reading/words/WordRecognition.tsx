// Word recognition: a word group flashes after a fixation cross and the student finds it
// among four choices or types it back; the exposure adapts to the answers.
import { useEffect, useMemo, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { LX_MARK, useActivityPhase } from '../../../shell/activity';
import { turkishShortDate } from '../../../store';
import { smartSetStepDoneFlag } from '../../../program/dailyRoute';
import { LXIntroGuide } from '../controls';
import { isProgrammeMode } from '../route';
import { moduleTexts, paragraphs } from '../texts';
import { browserClock, startPacedRun, type FrameClock, type PacedRun } from '../pacedRun';
import type { ReadingModuleProps } from '../BlockReading';
import {
  CROSS_MS, DEFAULT_LEVEL, FEEDBACK_MS, GROUP_CHOICES, LEVELS, LEVEL_BADGES, TACHO_MODES, accuracyPct, adaptLevel, makeRound,
  programmeSettingsLine, programmeTachoSettings, recognitionPool, resultBadge, startLevel, typedCorrect, typedFieldValue, typingPool,
  type LevelState, type Random, type TachoMode, type TachoRound,
} from './tachoRules';
import { drillSession } from './record';

type Stage = 'cross' | 'stimulus' | 'answer' | 'feedback';

interface Game {
  round: number;
  stage: Stage;
  item: TachoRound;
  level: LevelState;
  correct: number;
  chosen: number | null;
  typed: string;
  right: boolean | null;
}

interface Finished { correct: number; rounds: number; seconds: number; level: number }

export const NO_WORDS = 'Bu çalışma için yeterli kelime bulunamadı. Başka bir metin listesiyle yeniden dene.';

export function WordRecognition({ grade, addSession, customTexts, student, sd, setMod, clock = browserClock, random = Math.random }:
  ReadingModuleProps & { clock?: FrameClock; random?: Random }) {
  const programme = isProgrammeMode();
  const fixed = useMemo(() => (programme ? programmeTachoSettings() : null), [programme]);
  const [mode, setMode] = useState<TachoMode>(fixed?.mode ?? 'tanima');
  const [size, setSize] = useState(fixed?.groupSize ?? 1);
  const [levelIndex, setLevelIndex] = useState(fixed?.levelIndex ?? DEFAULT_LEVEL);
  const [phase, setPhase] = useState<'setup' | 'game' | 'result'>('setup');
  const [game, setGame] = useState<Game | null>(null);
  const [finished, setFinished] = useState<Finished | null>(null);
  const [saved, setSaved] = useState(false);
  const savedRef = useRef(false);
  const roundTimer = useRef<PacedRun | null>(null);
  const exposureTimer = useRef<PacedRun | null>(null);
  const startedAt = useRef(0);
  const gameRef = useRef<Game | null>(null);
  gameRef.current = game;

  const texts = useMemo(() => moduleTexts(grade, customTexts, student, sd), [grade, customTexts, student, sd]);
  const pools = useMemo(() => {
    const paras = texts.flatMap((t) => paragraphs(t));
    return { tanima: recognitionPool(paras), yazma: typingPool(paras) };
  }, [texts]);
  const pool = pools[mode];
  const rounds = TACHO_MODES[mode].rounds;

  useActivityPhase(phase);
  const stopTimers = () => {
    roundTimer.current?.stop();
    exposureTimer.current?.stop();
    roundTimer.current = null;
    exposureTimer.current = null;
  };
  useEffect(() => stopTimers, []);

  const update = (g: Game) => { gameRef.current = g; flushSync(() => setGame(g)); };

  // Cross, then the stimulus: the exposure is anchored to the frame that draws the stimulus
  // and ends in the first frame at or after the level's time.
  const playRound = (round: number, level: LevelState, correct: number) => {
    stopTimers();
    const item = makeRound(pool, size, random);
    const g: Game = { round, stage: 'cross', item, level, correct, chosen: null, typed: '', right: null };
    gameRef.current = g;
    setGame(g);
    roundTimer.current = startPacedRun({
      count: 1, tickMs: CROSS_MS, clock,
      onGroup: () => {},
      onEnd: () => {
        roundTimer.current = null;
        exposureTimer.current = startPacedRun({
          count: 1, tickMs: LEVELS[level.index], clock,
          onGroup: () => update({ ...gameRef.current!, stage: 'stimulus' }),
          onEnd: () => {
            exposureTimer.current = null;
            update({ ...gameRef.current!, stage: 'answer' });
          },
        });
      },
    });
  };

  const start = () => {
    if (pool.length === 0) return;
    savedRef.current = false;
    setSaved(false);
    setFinished(null);
    startedAt.current = clock.now();
    setPhase('game');
    playRound(0, startLevel(levelIndex), 0);
  };

  const answer = (right: boolean, chosen: number | null, typed: string) => {
    const g = gameRef.current;
    if (!g || g.stage !== 'answer') return;
    const correct = g.correct + (right ? 1 : 0);
    const level = adaptLevel(g.level, right);
    update({ ...g, stage: 'feedback', chosen, typed, right, correct, level });
    roundTimer.current = startPacedRun({
      count: 1, tickMs: FEEDBACK_MS, clock, onGroup: () => {},
      onEnd: () => {
        roundTimer.current = null;
        if (g.round + 1 < rounds) { playRound(g.round + 1, level, correct); return; }
        const seconds = Math.round((clock.now() - startedAt.current) / 1000);
        flushSync(() => {
          setFinished({ correct, rounds, seconds, level: level.index });
          setPhase('result');
        });
      },
    });
  };

  const choose = (i: number) => {
    const g = gameRef.current;
    if (!g || g.stage !== 'answer' || i < 0 || i >= g.item.options.length) return;
    answer(g.item.options[i] === g.item.target, i, '');
  };

  // Keys 1 to 4 pick an option while the choices are open.
  const answering = phase === 'game' && game?.stage === 'answer' && mode === 'tanima';
  useEffect(() => {
    if (!answering) return undefined;
    const onKey = (e: KeyboardEvent) => {
      if (e.ctrlKey || e.altKey || e.metaKey) return;
      const n = Number(e.key);
      if (Number.isInteger(n) && n >= 1 && n <= 4) { e.preventDefault(); choose(n - 1); }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [answering]);

  const save = () => {
    if (savedRef.current || !finished) return;
    savedRef.current = true;
    setSaved(true);
    const pct = accuracyPct(finished.correct, finished.rounds);
    const now = Date.now();
    addSession(drillSession({
      id: now, date: turkishShortDate(now), module: 'Kelime Tanıma', grade, title: `Otomatik Kelime Tanıma — ${TACHO_MODES[mode].name}`,
      wpm: 0, comp: null, attentionScore: pct, automaticityAccuracy: pct, correctCount: finished.correct, roundCount: finished.rounds,
      wordGroupSize: size, stimulusMs: LEVELS[finished.level], finalLevelIndex: finished.level, duration: finished.seconds,
      taskType: 'word_group_automaticity', automaticSelection: programme, trainingOnly: true,
    }));
    if (programme) smartSetStepDoneFlag(true);
    else backToSetup();
  };

  const backToSetup = () => { stopTimers(); setGame(null); setPhase('setup'); };

  if (phase === 'game' && game) {
    const showScore = game.stage !== 'cross' && game.stage !== 'stimulus';
    return (
      <section className="lx-tacho" aria-label="Kelime Tanıma">
        <header className="lx-tacho-head" {...{ [LX_MARK.runningChrome]: '' }}>
          <span>{`${game.round + 1} / ${rounds}`}</span>
          <span>Kelimeyi fark et</span>
          <span className={showScore ? undefined : 'lx-invisible'}>{`${game.correct} doğru`}</span>
          <div className="lx-progress" aria-hidden="true"><span style={{ width: `${(game.round / rounds) * 100}%` }} /></div>
        </header>
        <div className="lx-tacho-stage" aria-live="off">
          {game.stage === 'cross' && <span className="lx-tacho-cross" aria-hidden="true">+</span>}
          {game.stage === 'stimulus' && <span className="lx-tacho-stimulus" data-lx-stimulus="" data-lx-level-ms={LEVELS[game.level.index]}>{game.item.target}</span>}
          {game.stage !== 'cross' && game.stage !== 'stimulus' && mode === 'tanima' && (
            <RecognitionChoices game={game} choose={choose} />
          )}
          {game.stage !== 'cross' && game.stage !== 'stimulus' && mode === 'yazma' && (
            <TypingAnswer game={game} submit={(typed) => answer(typedCorrect(typed, game.item.target), null, typed)} />
          )}
        </div>
      </section>
    );
  }

  if (phase === 'result' && finished) {
    const pct = accuracyPct(finished.correct, finished.rounds);
    return (
      <section className="lx-reading-card lx-end-card lx-tacho-result" aria-labelledby="lx-tacho-end">
        <div className="lx-big-badge" aria-hidden="true">{resultBadge(pct)}</div>
        <h2 id="lx-tacho-end">{`${finished.correct} / ${finished.rounds}`}</h2>
        <p>{`${pct}% doğruluk · ${finished.seconds}sn · ${TACHO_MODES[mode].name}`}</p>
        <div className="lx-actions lx-actions-center">
          {!programme && <button type="button" className="lx-button lx-button-quiet" onClick={backToSetup}>← Ayarlara Dön</button>}
          {!programme && <button type="button" className="lx-button lx-button-quiet" onClick={start}>Yeniden çalış</button>}
          <button type="button" className="lx-button" disabled={saved} onClick={save}>{saved ? '✓ Kaydedildi' : 'Kaydet ve devam et'}</button>
          {saved && programme && <button type="button" className="lx-button lx-button-quiet" onClick={() => setMod('daily')}>Programa dön</button>}
        </div>
      </section>
    );
  }

  return (
    <section className="lx-reading-card" aria-labelledby="lx-tacho-title">
      <LXIntroGuide firstStep="Ekranda bir an görünen kelimeyi fark et ve seçeneklerden bul." />
      <h2 id="lx-tacho-title" {...{ [LX_MARK.activityHeading]: '' }}>⚡ Kelime Tanıma</h2>
      <p className="lx-note-badge" {...{ [LX_MARK.note]: '' }}>{`Flaş gösterim · Adaptif hız · ${rounds} tur`}</p>
      {fixed ? (
        <p className="lx-tempo-line">{programmeSettingsLine(fixed)}</p>
      ) : (
        <>
          <div className="lx-mode-cards lx-mode-cards-small" role="group" aria-label="Çalışma türü">
            {(['tanima', 'yazma'] as const).map((m) => (
              <button key={m} type="button" className={`lx-mode-card${mode === m ? ' lx-mode-card-on' : ''}`} aria-pressed={mode === m} onClick={() => setMode(m)}>
                <strong>{TACHO_MODES[m].label}</strong>
                <span className="lx-mode-text">{TACHO_MODES[m].hint}</span>
              </button>
            ))}
          </div>
          <span className="lx-field-label lx-gap">Kelime Grubu</span>
          <div className="lx-group-size" role="group" aria-label="Kelime Grubu">
            {GROUP_CHOICES.map((c) => (
              <button key={c.size} type="button" className={size === c.size ? 'lx-chip lx-chip-on' : 'lx-chip'} aria-pressed={size === c.size}
                onClick={() => setSize(c.size)}>{c.label}</button>
            ))}
          </div>
          <span className="lx-field-label lx-gap">Başlangıç Seviyesi</span>
          <div className="lx-group-size" role="group" aria-label="Başlangıç Seviyesi">
            {LEVELS.map((ms, i) => (
              <button key={ms} type="button" className={levelIndex === i ? 'lx-chip lx-chip-on' : 'lx-chip'} aria-pressed={levelIndex === i}
                onClick={() => setLevelIndex(i)}>{`${LEVEL_BADGES[i]} ${ms}ms`}</button>
            ))}
          </div>
        </>
      )}
      {pool.length === 0 && <p className="lx-error" role="alert">{NO_WORDS}</p>}
      <div className="lx-actions">
        <button type="button" className="lx-button" disabled={pool.length === 0} onClick={start}>Başla</button>
      </div>
    </section>
  );
}

function RecognitionChoices({ game, choose }: { game: Game; choose: (i: number) => void }) {
  const done = game.stage === 'feedback';
  return (
    <div className="lx-tacho-answer">
      <p className="lx-hint">Seçeneğe tıkla</p>
      <div className="lx-tacho-options" role="group" aria-label="Seçenekler">
        {game.item.options.map((o, i) => {
          const right = done && o === game.item.target;
          const wrong = done && game.chosen === i && !right;
          return (
            <button key={`${i}-${o}`} type="button" disabled={done} autoFocus={i === 0}
              className={`lx-option lx-tacho-option${right ? ' lx-option-right' : ''}${wrong ? ' lx-option-wrong' : ''}`} onClick={() => choose(i)}>
              <span className="lx-tacho-key" aria-hidden="true">{i + 1}</span>{o}
            </button>
          );
        })}
      </div>
      <p className="lx-note-line" aria-hidden="true">1  2  3  4 tuşlarıyla seç ▶ Enter / Tıkla</p>
      {done && (
        <p className={game.right ? 'lx-feedback lx-feedback-good' : 'lx-feedback lx-feedback-bad'} role="status">
          {game.right ? '✓ Doğru' : `✗ ${game.item.target}`}
        </p>
      )}
    </div>
  );
}

function TypingAnswer({ game, submit }: { game: Game; submit: (typed: string) => void }) {
  const [typed, setTyped] = useState('');
  const done = game.stage === 'feedback';
  return (
    <form className="lx-tacho-answer" onSubmit={(e) => { e.preventDefault(); if (!done) submit(typed); }}>
      <label className="lx-hint" htmlFor="lx-tacho-typed">Ne gördün? Yaz ve Enter'a bas</label>
      <div className="lx-tacho-typing">
        <input id="lx-tacho-typed" type="text" autoFocus autoComplete="off" spellCheck={false} lang="tr" readOnly={done}
          placeholder="Yazdığını gir..." value={done ? game.typed : typed} onChange={(e) => setTyped(typedFieldValue(e.target.value))} />
        <button type="submit" className="lx-button" disabled={done} aria-label="Yanıtı gönder">✓</button>
      </div>
      {done && (
        <p className={game.right ? 'lx-feedback lx-feedback-good' : 'lx-feedback lx-feedback-bad'} role="status">
          {game.right ? 'Doğru' : game.item.target}
        </p>
      )}
    </form>
  );
}
