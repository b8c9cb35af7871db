// Word hunt: the student scans a text for target words and clicks them; accuracy and time
// are recorded, never a reading speed.
import { useEffect, useMemo, useRef, useState } from 'react';
import { LX_MARK, useActivityPhase } from '../../../shell/activity';
import { sessionStore, turkishShortDate } from '../../../store';
import type { ListedText } from '../../../content';
import { smartSetStepDoneFlag } from '../../../program/dailyRoute';
import { LXIntroGuide, TextPicker } from '../controls';
import { initialTextIndex, isProgrammeMode, isTextLocked, wrapIndex } from '../route';
import { moduleTexts, sessionGrade } from '../texts';
import { clockText, secondsOf } from '../pacing';
import { browserClock, startPacedRun, type FrameClock, type PacedRun } from '../pacedRun';
import type { ReadingModuleProps } from '../BlockReading';
import type { Random } from './tachoRules';
import { drillSession } from './record';
import { useRunClock } from './runClock';
import {
  HUNT_COUNTS, HUNT_LETTERS, HUNT_MODES, NO_TARGETS, PROGRAMME_TARGETS, autoLetter, huntAccuracy, huntBadge, huntDescription, huntTargets,
  huntTokens, normalizeHuntMode, upperLetter, type HuntMode, type HuntToken,
} from './huntRules';

const FLASH_MS = 600;

interface Hunt { targets: number[]; mode: HuntMode; letter: string | null; title: string; grade: string }
interface HuntResult { found: number; targets: number; seconds: number; pct: number }

export function WordHunt({ grade, addSession, customTexts, student, sd, setMod, clock = browserClock, random = Math.random }:
  ReadingModuleProps & { clock?: FrameClock; random?: Random }) {
  const programme = isProgrammeMode();
  const texts = useMemo(() => moduleTexts(grade, customTexts, student, sd), [grade, customTexts, student, sd]);
  const [index, setIndex] = useState<number>(() => initialTextIndex());
  const [mode, setMode] = useState<HuntMode>(() => (programme ? normalizeHuntMode(sessionStore.get('smart_wordhunt_mode')) : 'random'));
  const [count, setCount] = useState(programme ? PROGRAMME_TARGETS : 7);
  const [chosenLetter, setLetter] = useState('k');
  const [phase, setPhase] = useState<'setup' | 'hunt' | 'result'>('setup');
  const [hunt, setHunt] = useState<Hunt | null>(null);
  const [found, setFound] = useState<ReadonlySet<number>>(new Set());
  const [flashing, setFlashing] = useState<ReadonlySet<number>>(new Set());
  const [result, setResult] = useState<HuntResult | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const timer = useRunClock(clock);
  const flashes = useRef(new Map<number, PacedRun>());
  const ended = useRef(false);
  useActivityPhase(phase);

  const text: ListedText | undefined = texts.length > 0 ? texts[wrapIndex(index, texts.length)] : undefined;
  const tokens = useMemo<HuntToken[]>(() => huntTokens(Array.isArray(text?.lines) ? text!.lines : []), [text]);
  // The programme picks the letter by itself from the text.
  const letter = programme && mode !== 'random' ? autoLetter(tokens, mode, count) : chosenLetter;
  const description = huntDescription(mode, count, letter ?? chosenLetter);

  const stopFlashes = () => { for (const r of flashes.current.values()) r.stop(); flashes.current.clear(); };
  useEffect(() => stopFlashes, []);

  const start = () => {
    if (!text) return;
    const targets = huntTargets(tokens, mode, count, mode === 'random' ? null : letter, random);
    if (targets.length === 0) { setMessage(NO_TARGETS); return; }
    if (programme) smartSetStepDoneFlag(false);
    setMessage(null);
    ended.current = false;
    setFound(new Set());
    setFlashing(new Set());
    setResult(null);
    setHunt({ targets, mode, letter: mode === 'random' ? null : letter, title: text.title, grade: sessionGrade(text, grade) });
    setPhase('hunt');
    timer.start();
  };

  const finish = (foundNow: ReadonlySet<number>) => {
    if (!hunt || ended.current) return;
    ended.current = true;
    const ms = timer.stop();
    stopFlashes();
    const pct = huntAccuracy(foundNow.size, hunt.targets.length);
    const seconds = secondsOf(ms);
    const now = Date.now();
    addSession(drillSession({
      id: now, date: turkishShortDate(now), module: 'Kelime Avcısı', title: hunt.title, grade: hunt.grade, wpm: 0, comp: null,
      accuracy: pct, foundCount: foundNow.size, targetCount: hunt.targets.length, seconds, huntMode: hunt.mode, targetLetter: hunt.letter,
      automaticSelection: programme, completed: true, sessionKind: 'training',
    }));
    if (programme) smartSetStepDoneFlag(true);
    setResult({ found: foundNow.size, targets: hunt.targets.length, seconds, pct });
    setPhase('result');
  };

  const flash = (idx: number) => {
    flashes.current.get(idx)?.stop();
    setFlashing((cur) => new Set(cur).add(idx));
    flashes.current.set(idx, startPacedRun({
      count: 1, tickMs: FLASH_MS, clock, onGroup: () => {},
      onEnd: () => {
        flashes.current.delete(idx);
        setFlashing((cur) => { const next = new Set(cur); next.delete(idx); return next; });
      },
    }));
  };

  const pick = (idx: number) => {
    if (!hunt || ended.current) return;
    if (!hunt.targets.includes(idx)) { flash(idx); return; }
    if (found.has(idx)) return;
    const next = new Set(found).add(idx);
    setFound(next);
    if (next.size === hunt.targets.length) finish(next);
  };

  if (phase === 'hunt' && hunt) {
    const targetWords = hunt.targets.slice().sort((a, b) => a - b)
      .map((idx) => tokens.find((t) => t.kind === 'word' && t.idx === idx))
      .map((t) => (t && t.kind === 'word' ? { idx: t.idx, word: t.word } : null)).filter((t): t is { idx: number; word: string } => t !== null);
    return (
      <section className="lx-hunt" aria-label="Kelime Avcısı">
        <div className="lx-hunt-task">
          {hunt.mode === 'random' ? (
            <>
              <strong>🎯 Bu kelimeleri metinde bul:</strong>
              <ul className="lx-hunt-targets">
                {targetWords.map((t) => <li key={t.idx} className={found.has(t.idx) ? 'lx-hunt-target-found' : undefined}>{t.word}</li>)}
              </ul>
            </>
          ) : (
            <strong>{`${hunt.mode === 'starts' ? '🔤 ' : '🔍 '}"${upperLetter(hunt.letter ?? '')}"${hunt.mode === 'starts' ? ' harfiyle başlayan kelimelere tıkla' : ' harfi içeren kelimelere tıkla'}`}</strong>
          )}
          <div className="lx-hunt-counters" role="status">
            <span>Bulunan <strong>{`${found.size} / ${hunt.targets.length}`}</strong></span>
            <span>Süre <strong>{clockText(timer.shownMs)}</strong></span>
          </div>
        </div>
        <div className="lx-hunt-text">
          {tokens.map((t) => (t.kind === 'break'
            ? <span key={t.key} className="lx-hunt-break" />
            : (
              <button key={t.key} type="button" data-lx-word={t.idx}
                className={`lx-hunt-word${found.has(t.idx) ? ' lx-hunt-found' : ''}${flashing.has(t.idx) ? ' lx-hunt-wrong' : ''}`}
                aria-pressed={found.has(t.idx)} onClick={() => pick(t.idx)}>{t.word}</button>
            )))}
        </div>
        <div className="lx-stop-row">
          <button type="button" className="lx-button lx-button-quiet" {...{ [LX_MARK.enterFinish]: '' }} onClick={() => finish(found)}>Bitir</button>
        </div>
      </section>
    );
  }

  if (phase === 'result' && result) {
    return (
      <section className="lx-reading-card lx-end-card" aria-labelledby="lx-hunt-end">
        <div className="lx-big-badge" aria-hidden="true">{huntBadge(result.pct)}</div>
        <h2 id="lx-hunt-end">Av tamamlandı</h2>
        <div className="lx-figures">
          <span>Bulunan<strong>{`${result.found} / ${result.targets}`}</strong></span>
          <span>Doğruluk<strong>{`%${result.pct}`}</strong></span>
          <span>Süre<strong>{`${result.seconds} sn`}</strong></span>
        </div>
        <div className="lx-actions lx-actions-center">
          {programme ? (
            <button type="button" className="lx-button" onClick={() => setMod('daily')}>Programa dön</button>
          ) : (
            <>
              <button type="button" className="lx-button lx-button-quiet" onClick={() => setPhase('setup')}>Yeniden çalış</button>
              <button type="button" className="lx-button" {...{ [LX_MARK.back]: '' }} onClick={() => setMod('home')}>← Çalışmalara dön</button>
            </>
          )}
        </div>
      </section>
    );
  }

  return (
    <section className="lx-reading-card" aria-labelledby="lx-hunt-title">
      <LXIntroGuide firstStep="Metni okumadan, hedef kelimeleri bul ve tıkla." />
      <h2 id="lx-hunt-title" {...{ [LX_MARK.activityHeading]: '' }}>🎯 Kelime Avcısı</h2>
      <p className="lx-note-badge" {...{ [LX_MARK.note]: '' }}>🔬 Ön okuma ve seçici dikkat — hedef kelimeleri metinde hızla bul</p>
      {texts.length === 0 ? <p role="alert">Bu seviyede açık metin yok.</p> : <TextPicker texts={texts} index={index} setIndex={setIndex} />}
      {programme ? (
        <>
          <p className="lx-tempo-line">{description}</p>
          {isTextLocked() && <p className="lx-note-line">Bugünün metni ve görevi hazır.</p>}
        </>
      ) : (
        <>
          <span className="lx-field-label lx-gap">Av Modu</span>
          <div className="lx-group-size" role="group" aria-label="Av Modu">
            {HUNT_MODES.map((m) => (
              <button key={m.id} type="button" className={mode === m.id ? 'lx-chip lx-chip-on' : 'lx-chip'} aria-pressed={mode === m.id}
                onClick={() => setMode(m.id)}>{`${m.icon} ${m.name}`}</button>
            ))}
          </div>
          {mode === 'random' ? (
            <>
              <span className="lx-field-label lx-gap">Kaç kelime?</span>
              <div className="lx-group-size" role="group" aria-label="Kaç kelime?">
                {HUNT_COUNTS.map((n) => (
                  <button key={n} type="button" className={count === n ? 'lx-chip lx-chip-on' : 'lx-chip'} aria-pressed={count === n}
                    onClick={() => setCount(n)}>{String(n)}</button>
                ))}
              </div>
            </>
          ) : (
            <>
              <span className="lx-field-label lx-gap">{mode === 'starts' ? 'Hangi harfle başlasın?' : 'Hangi harfi içersin?'}</span>
              <div className="lx-letter-grid" role="group" aria-label="Harf">
                {HUNT_LETTERS.map((l) => (
                  <button key={l} type="button" className={chosenLetter === l ? 'lx-chip lx-chip-on' : 'lx-chip'} aria-pressed={chosenLetter === l}
                    onClick={() => setLetter(l)}>{upperLetter(l)}</button>
                ))}
              </div>
            </>
          )}
          <p className="lx-hint">{`💡 ${description}.`}</p>
          <p className="lx-note-line">Doğru kelimelere tıkla — yanlışlar kırmızı yanıp söner.</p>
        </>
      )}
      {message && <p className="lx-error" role="alert">{message}</p>}
      <div className="lx-actions">
        <button type="button" className="lx-button" disabled={!text} onClick={start}>▶ Avı Başlat</button>
      </div>
    </section>
  );
}
