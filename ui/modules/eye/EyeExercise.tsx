// The eye exercise screen: setup with its pickers and the metronome panel, a short preview
// of the targets, the full-screen run, the count question, the result and the save.
import { useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import { flushSync } from 'react-dom';
import { LX_MARK, useActivityPhase, useBackAction } from '../../shell/activity';
import { sessionStore, type ModuleSession } from '../../store';
import { activeHomework } from '../reading/homework';
import { browserClock, startFrameRun, type FrameClock, type FrameRun } from '../reading/pacedRun';
import {
  EMOJIS_LIST, EYE_BPM_MAX, EYE_BPM_MIN, EYE_BPM_STEP, EYE_EX, EYE_FREE_DURATIONS, EYE_MODES, beatLengthMs, buildEyeRecord,
  calculateEyeTaskScore, createEyeStimulusPlan, eyeInstruction, eyeMinutesLabel, eyeModeLabel, eyeMovement, eyeSummaryLine,
  isEyeTaskMode, resolveEyeSettings, shuffleWith, type EyeHomework, type EyeRunStats, type EyeSettings,
} from './eyeRules';
import { startEyeRun, type EyeRun, type EyeSymbols } from './eyeRun';
import { eyeMetronome, type EyeMetronome } from './metronome';
import { LXEyeMetronomeControls } from './MetronomeControls';

const PREVIEW_MS = 3000;

export interface EyeExerciseProps {
  setMod: (key: string) => void;
  addSession: (record: ModuleSession) => void;
  clock?: FrameClock;
  random?: () => number;
  /** Wall-clock time of the save (record id and date). */
  now?: () => number;
  metronome?: EyeMetronome;
}

type Phase = 'setup' | 'preview' | 'running' | 'quiz' | 'result';

interface Finished { elapsedMs: number; stats: EyeRunStats; guess: number | null }

const mark = (name: string) => ({ [name]: '' });

function readRoute(key: string): string | null {
  try { return sessionStore.get(key); } catch { return null; }
}

/** Focus in a field, a selector or a button other than the symbol keeps the space bar for itself. */
function keyBelongsToControl(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  if (!el || typeof el.tagName !== 'string') return false;
  if (el.hasAttribute?.('data-lx-eye-target')) return false;
  const tag = el.tagName.toUpperCase();
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || tag === 'BUTTON' || el.isContentEditable === true
    || el.getAttribute?.('role') === 'button';
}

function TargetCards({ mode, symbols }: { mode: string; symbols: EyeSymbols }) {
  return (
    <div className="lx-eye-targets">
      {mode !== 'press' && (
        <div className="lx-eye-target-card"><span className="lx-eye-target-symbol" aria-hidden="true">{symbols.count}</span><span>Bunu say</span></div>
      )}
      {mode !== 'count' && (
        <div className="lx-eye-target-card"><span className="lx-eye-target-symbol" aria-hidden="true">{symbols.press}</span><span>Bunda boşluğa bas</span></div>
      )}
    </div>
  );
}

const pct = (v: number | null) => (v === null ? '—' : `%${v}`);

export function LXEyeExercise({ setMod, addSession, clock = browserClock, random = Math.random, now = Date.now, metronome = eyeMetronome() }: EyeExerciseProps) {
  const [settings] = useState<EyeSettings>(() => {
    let hw: EyeHomework | null = null;
    try { hw = activeHomework() as EyeHomework | null; } catch { hw = null; }
    return resolveEyeSettings(hw, readRoute);
  });
  const [mode, setMode] = useState(settings.mode);
  const [exId, setExId] = useState(settings.exId);
  const [bpm, setBpm] = useState(settings.bpm);
  const [duration, setDuration] = useState(settings.duration);
  const [phase, setPhase] = useState<Phase>('setup');
  const [error, setError] = useState('');
  const [symbols, setSymbols] = useState<EyeSymbols>({ count: EMOJIS_LIST[0], press: EMOJIS_LIST[1], others: EMOJIS_LIST.slice(2, 5) });
  const [finished, setFinished] = useState<Finished | null>(null);
  const [guessText, setGuessText] = useState('');
  const [saved, setSaved] = useState(false);

  const stageRef = useRef<HTMLDivElement>(null);
  const targetRef = useRef<HTMLDivElement>(null);
  const barRef = useRef<HTMLDivElement>(null);
  const secondsRef = useRef<HTMLSpanElement>(null);
  const runRef = useRef<EyeRun | null>(null);
  const previewRef = useRef<FrameRun | null>(null);
  const beatsRef = useRef(metronome.createSession());
  const savedRef = useRef(false);
  const title = settings.locked ? settings.title : eyeMovement(exId).name;
  const runMode = isEyeTaskMode(mode) ? mode : 'dual';

  useActivityPhase(phase);

  const stopAll = useCallback(() => {
    previewRef.current?.stop();
    previewRef.current = null;
    runRef.current?.stop();
    runRef.current = null;
    beatsRef.current.stop();
  }, []);

  // Leaving the screen leaves no frame loop, timer or sound behind.
  useEffect(() => {
    const beats = beatsRef.current;
    return () => {
      previewRef.current?.stop();
      runRef.current?.stop();
      beats.dispose();
    };
  }, []);

  const goBack = useCallback(() => {
    if (phase === 'preview' || phase === 'running') {
      stopAll();
      setFinished(null);
      setPhase('setup');
      return;
    }
    stopAll();
    setMod('home');
  }, [phase, stopAll, setMod]);
  useBackAction('← Geri', goBack);

  const progress = (elapsedMs: number) => {
    const total = duration * 1000;
    if (barRef.current) barRef.current.style.width = `${Math.min(100, (elapsedMs / total) * 100)}%`;
    if (secondsRef.current) secondsRef.current.textContent = `${Math.max(0, Math.ceil((total - elapsedMs) / 1000))}s`;
  };

  const beginRun = (plan: ReturnType<typeof createEyeStimulusPlan>, syms: EyeSymbols) => {
    flushSync(() => setPhase('running'));
    const stage = stageRef.current;
    const target = targetRef.current;
    if (!stage || !target) return;
    const eligible = metronome.eligible(exId);
    runRef.current = startEyeRun({
      mode: runMode, exId, bpm, durationSeconds: duration, plan, symbols: syms, stage, target, clock, random,
      beats: eligible ? beatsRef.current : null,
      onProgress: progress,
      onFinish: (elapsedMs, stats) => {
        runRef.current = null;
        const frozen: EyeRunStats = { ...stats, times: stats.times.slice() };
        flushSync(() => {
          setFinished({ elapsedMs, stats: frozen, guess: null });
          setPhase(runMode === 'press' ? 'result' : 'quiz');
        });
      },
    });
  };

  const start = () => {
    stopAll();
    const shuffled = shuffleWith(EMOJIS_LIST, random);
    const syms: EyeSymbols = { count: shuffled[0], press: shuffled[1], others: shuffled.slice(2, 5) };
    // Audio may only start inside the student's own gesture.
    if (metronome.eligible(exId)) void beatsRef.current.prepare();
    let plan: ReturnType<typeof createEyeStimulusPlan>;
    try {
      plan = createEyeStimulusPlan(mode, Math.ceil((duration * bpm) / 60), random, duration);
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
      return;
    }
    setError('');
    setSymbols(syms);
    setFinished(null);
    setGuessText('');
    setSaved(false);
    savedRef.current = false;
    setPhase('preview');
    previewRef.current = startFrameRun({
      durationMs: PREVIEW_MS, clock, onFrame: () => {},
      onEnd: () => { previewRef.current = null; beginRun(plan, syms); },
    });
  };

  // Space bar presses while the run lasts.
  useEffect(() => {
    if (phase !== 'running' || runMode === 'count') return undefined;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== ' ' && e.code !== 'Space') return;
      if (e.repeat || keyBelongsToControl(e.target)) return;
      e.preventDefault();
      runRef.current?.press(clock.now());
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [phase, runMode, clock]);

  const guessValid = /^\d{1,4}$/.test(guessText.trim());
  const sendGuess = (e?: FormEvent) => {
    e?.preventDefault();
    if (!guessValid || !finished) return;
    setFinished({ ...finished, guess: Number(guessText.trim()) });
    setPhase('result');
  };

  const save = () => {
    if (savedRef.current || !finished || phase !== 'result') return;
    savedRef.current = true;
    setSaved(true);
    const record = buildEyeRecord({
      mode: runMode, title, exId, bpm, duration, elapsedMs: finished.elapsedMs, stats: finished.stats, guess: finished.guess,
      windowMs: beatLengthMs(bpm), graceMs: beatLengthMs(bpm),
      speedRule: settings.programmeLocked ? 'main_reference_lead_v1' : settings.homework ? 'teacher_homework' : 'manual',
    }, now());
    addSession(record as unknown as ModuleSession);
    if (!settings.programmeLocked) setMod('home');
  };

  const headRow = (heading: string, line: string) => (
    <div className="lx-eye-head" {...mark(LX_MARK.quietHidden)}>
      <button type="button" className="lx-button lx-button-quiet" {...mark(LX_MARK.back)} onClick={goBack}>← Geri</button>
      <div>
        <h2 {...mark(LX_MARK.activityHeading)}>{heading}</h2>
        <p className="lx-eye-line">{line}</p>
      </div>
    </div>
  );

  if (phase === 'preview') {
    return (
      <div className="lx-eye-run">
        <div className="lx-eye-bar" {...mark(LX_MARK.runningChrome)}>
          <button type="button" className="lx-button lx-button-quiet" {...mark(LX_MARK.back)} onClick={goBack}>← Geri</button>
          <span className="lx-eye-progress-label">Hazırlan</span>
        </div>
        <section className="lx-eye-preview" aria-label="Hedefler">
          <h2 {...mark(LX_MARK.quietHidden)}>{eyeModeLabel(mode)}</h2>
          <TargetCards mode={mode} symbols={symbols} />
          <p {...mark(LX_MARK.quietHidden)}>{eyeInstruction(mode)}</p>
          <p {...mark(LX_MARK.quietHidden)}>Birazdan başlayacak.</p>
        </section>
      </div>
    );
  }

  if (phase === 'running') {
    const clickable = runMode !== 'count';
    return (
      <div className="lx-eye-run">
        <div className="lx-eye-bar" {...mark(LX_MARK.runningChrome)}>
          <button type="button" className="lx-button lx-button-quiet" {...mark(LX_MARK.back)} onClick={goBack}>← Geri</button>
          <div className="lx-eye-progress" aria-hidden="true"><div ref={barRef} className="lx-eye-progress-fill" /></div>
          <span ref={secondsRef} className="lx-eye-seconds">{`${duration}s`}</span>
        </div>
        <div ref={stageRef} className="lx-eye-stage" data-lx-eye-stage={exId}>
          <div ref={targetRef} className="lx-eye-symbol" data-lx-eye-target="" aria-label="Görünen nesne"
            role={clickable ? 'button' : 'img'} aria-live="off"
            onPointerDown={clickable ? (e) => { e.preventDefault(); runRef.current?.press(clock.now()); } : undefined} />
        </div>
      </div>
    );
  }

  if (phase === 'quiz' && finished) {
    return (
      <section className="lx-reading-card lx-eye-card" aria-labelledby="lx-eye-quiz">
        {headRow(title, eyeModeLabel(mode))}
        <form className="lx-eye-quiz" onSubmit={sendGuess}>
          <h3 id="lx-eye-quiz">Kaç tane gördün?</h3>
          <span className="lx-eye-target-symbol" aria-hidden="true">{symbols.count}</span>
          <label className="lx-field-label" htmlFor="lx-eye-guess">Saydığın toplam</label>
          <input id="lx-eye-guess" className="lx-eye-guess" type="text" inputMode="numeric" autoComplete="off" maxLength={4} autoFocus
            value={guessText} onChange={(e) => setGuessText(e.currentTarget.value.replace(/[^\d]/g, ''))} />
          <div className="lx-actions"><button type="submit" className="lx-button" disabled={!guessValid}>Gönder</button></div>
        </form>
      </section>
    );
  }

  if (phase === 'result' && finished) {
    const s = finished.stats;
    const guess = finished.guess ?? 0;
    const score = calculateEyeTaskScore(runMode, s.count, guess, s.shown, s.hits, s.wrong);
    return (
      <section className="lx-reading-card lx-eye-card" aria-labelledby="lx-eye-result">
        {headRow(title, eyeModeLabel(mode))}
        <h3 id="lx-eye-result" className="lx-eye-result-title">Çalışmanı tamamladın</h3>
        <p className="lx-eye-line">{eyeModeLabel(mode)}</p>
        <div className="lx-eye-result-cards">
          {runMode !== 'press' && (
            <div className="lx-eye-result-card" aria-label="Sayma">
              <span className="lx-eye-result-name">Sayma</span>
              <strong>{pct(score.targetAccuracy)}</strong>
              <span>{`Senin sayın: ${guess} · Gösterilen: ${s.count}`}</span>
            </div>
          )}
          {runMode !== 'count' && (
            <div className="lx-eye-result-card" aria-label="Hedefte tepki">
              <span className="lx-eye-result-name">Hedefte tepki</span>
              <strong>{pct(score.reactionAccuracy)}</strong>
              <span>{`Doğru: ${s.hits} · Kaçan: ${Math.max(0, s.shown - s.hits)} · Yersiz: ${s.wrong}`}</span>
              <span>{`Hedef yakalama: ${pct(score.rawReactionAccuracy)} · Doğru basış: ${pct(score.responsePrecision)}`}</span>
              {s.late > 0 && <span>{`Geç yanıt: ${s.late} (kaçan hedeflere dahildir)`}</span>}
            </div>
          )}
        </div>
        <div className="lx-actions">
          {!settings.programmeLocked && (
            <button type="button" className="lx-button lx-button-quiet" onClick={() => { setFinished(null); setPhase('setup'); }}>Yeniden çalış</button>
          )}
          <button type="button" className="lx-button" disabled={saved} onClick={save}>{saved ? '✓ Kaydedildi' : 'Kaydet'}</button>
        </div>
      </section>
    );
  }

  // setup
  const instruction = eyeInstruction(mode);
  return (
    <section className="lx-reading-card lx-eye-card" aria-label="Göz Egzersizleri">
      {settings.programmeLocked
        ? headRow(settings.title, instruction)
        : headRow('Göz Egzersizleri', eyeSummaryLine(mode, duration, bpm))}
      <p className="lx-eye-instruction" {...mark(LX_MARK.quietHidden)}>{instruction}</p>
      {settings.locked ? (
        <div className="lx-eye-locked" data-lx-eye-locked="">
          <strong>{title}</strong>
          <p>{settings.programmeLocked ? instruction : eyeSummaryLine(mode, duration, bpm)}</p>
        </div>
      ) : (
        <>
          <fieldset className="lx-eye-picker">
            <legend>Görevini seç</legend>
            <div className="lx-eye-chips">
              {EYE_MODES.map((m) => (
                <button key={m} type="button" className={mode === m ? 'lx-chip lx-chip-on' : 'lx-chip'} aria-pressed={mode === m}
                  onClick={() => setMode(m)}>{eyeModeLabel(m)}</button>
              ))}
            </div>
          </fieldset>
          <fieldset className="lx-eye-picker">
            <legend>Göz hareketini seç</legend>
            <div className="lx-eye-moves">
              {EYE_EX.map((m) => (
                <button key={m.id} type="button" className={exId === m.id ? 'lx-chip lx-chip-on' : 'lx-chip'} aria-pressed={exId === m.id}
                  data-lx-eye-move={m.id} onClick={() => setExId(m.id)}>{`${m.icon} ${m.name}`}</button>
              ))}
            </div>
          </fieldset>
          <div className="lx-eye-settings">
            <label className="lx-eye-tempo">
              <span className="lx-field-label">{`Hız · ${bpm} ritim/dk`}</span>
              <input type="range" min={EYE_BPM_MIN} max={EYE_BPM_MAX} step={EYE_BPM_STEP} value={bpm}
                onChange={(e) => setBpm(Number(e.currentTarget.value))} />
            </label>
            <fieldset className="lx-eye-picker">
              <legend>Süre</legend>
              <div className="lx-eye-chips">
                {EYE_FREE_DURATIONS.map((d) => (
                  <button key={d} type="button" className={duration === d ? 'lx-chip lx-chip-on' : 'lx-chip'} aria-pressed={duration === d}
                    onClick={() => setDuration(d)}>{eyeMinutesLabel(d)}</button>
                ))}
              </div>
            </fieldset>
          </div>
        </>
      )}
      <LXEyeMetronomeControls movement={exId} metronome={metronome} />
      {error && <p className="lx-error" role="alert">{error}</p>}
      <div className="lx-actions">
        <button type="button" className="lx-button lx-eye-start" onClick={start}>Başla</button>
      </div>
    </section>
  );
}

export function EyeModule({ setMod, addSession }: { setMod: (key: string) => void; addSession: (record: ModuleSession) => void }) {
  return <LXEyeExercise setMod={setMod} addSession={addSession} />;
}
