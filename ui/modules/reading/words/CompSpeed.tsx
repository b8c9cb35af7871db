// Speed-comprehension balance: a natural reading timed against a target speed the student
// sets, the text's questions, and a blended score (comprehension 60 %, speed 40 %).
import { useId, useMemo, useState } from 'react';
import { LX_MARK, useActivityPhase } from '../../../shell/activity';
import { turkishShortDate } from '../../../store';
import type { ListedText } from '../../../content';
import { LXIntroGuide, TextPicker } from '../controls';
import { Quiz } from '../Quiz';
import { initialTextIndex, isProgrammeMode, wrapIndex } from '../route';
import { homeworkActive } from '../homework';
import { moduleTexts, paragraphs, sessionGrade } from '../texts';
import { clockText, secondsOf, textWordCount } from '../pacing';
import { browserClock, type FrameClock } from '../pacedRun';
import type { ReadingModuleProps } from '../BlockReading';
import { useRunClock } from './runClock';
import { drillSession } from './record';
import { BALANCE_TARGET, blendedScore, speedOf } from './textRules';

interface Read { text: ListedText; ms: number; wpm: number; words: number }

export function CompSpeed({ grade, addSession, customTexts, student, sd, setMod, clock = browserClock }: ReadingModuleProps & { clock?: FrameClock }) {
  const programme = isProgrammeMode();
  const live = programme && !homeworkActive();
  const texts = useMemo(() => moduleTexts(grade, customTexts, student, sd), [grade, customTexts, student, sd]);
  const [index, setIndex] = useState<number>(() => initialTextIndex());
  const [target, setTarget] = useState<number>(BALANCE_TARGET.initial);
  const [phase, setPhase] = useState<'setup' | 'reading' | 'quiz' | 'result'>('setup');
  const [read, setRead] = useState<Read | null>(null);
  const [comp, setComp] = useState<number | null>(null);
  const [savedPlain, setSavedPlain] = useState(false);
  const timer = useRunClock(clock);
  const sliderId = useId();
  useActivityPhase(phase);

  const text: ListedText | undefined = texts.length > 0 ? texts[wrapIndex(index, texts.length)] : undefined;
  const words = textWordCount(text);

  const start = () => {
    if (!text) return;
    setRead(null);
    setComp(null);
    setSavedPlain(false);
    setPhase('reading');
    timer.start();
  };

  const finish = () => {
    if (phase !== 'reading' || !text) return;
    const ms = timer.stop();
    setRead({ text, ms, wpm: speedOf(words, ms), words });
    setPhase('quiz');
  };

  const saveWithQuiz = (_c: number, _t: number, pct: number) => {
    if (!read || !Number.isFinite(pct) || comp !== null) return;
    const now = Date.now();
    addSession(drillSession({
      id: now, date: turkishShortDate(now), module: 'Hız-Anlama', wpm: read.wpm, grade: sessionGrade(read.text, grade), title: read.text.title,
      comp: pct, seconds: secondsOf(read.ms), wordCount: read.words,
    }));
    setComp(pct);
    setPhase('result');
  };

  const saveWithoutQuiz = () => {
    if (!read || savedPlain) return;
    setSavedPlain(true);
    const now = Date.now();
    addSession(drillSession({ id: now, date: turkishShortDate(now), module: 'Hız-Anlama', wpm: read.wpm, grade: sessionGrade(read.text, grade), title: read.text.title }));
    setPhase('setup');
  };

  if (phase === 'reading' && text) {
    const soFar = timer.shownMs > 0 ? String(speedOf(words, timer.shownMs)) : '–';
    return (
      <section className="lx-reading-surface" data-lx-band={sessionGrade(text, grade)} aria-label={text.title}>
        <div className="lx-balance-panel" {...{ [LX_MARK.runningChrome]: '' }}>
          <span>Süre <strong>{clockText(timer.shownMs)}</strong></span>
          {live && <span>Anlık KDK <strong>{soFar}</strong></span>}
          <span>Hedef <strong>{`${target} KDK`}</strong></span>
        </div>
        <h2 className="lx-reading-title">{text.title}</h2>
        <div className="lx-reading-text">{paragraphs(text).map((p, i) => <p key={i}>{p}</p>)}</div>
        <button type="button" className="lx-button" {...{ [LX_MARK.enterFinish]: '' }} onClick={finish}>✓ Okudum — Sorulara Geç</button>
      </section>
    );
  }

  if ((phase === 'quiz' || phase === 'result') && read) {
    const questions = read.text.questions ?? [];
    return (
      <div className="lx-reading-column">
        <div className="lx-figures lx-balance-figures">
          <span>Okuma süresi: <strong>{clockText(read.ms)}</strong></span>
          {programme && <span>Gerçek KDK: <strong>{read.wpm}</strong></span>}
          <span>Hedef: <strong>{target}</strong></span>
        </div>
        {questions.length === 0 ? (
          <section className="lx-reading-card">
            <p>Bu metin için anlama sorusu yok.</p>
            <div className="lx-actions"><button type="button" className="lx-button" onClick={saveWithoutQuiz}>Kaydet ve Çık</button></div>
          </section>
        ) : (
          <Quiz questions={questions} onComplete={saveWithQuiz} />
        )}
        {phase === 'result' && comp !== null && (
          <section className="lx-result-card" aria-label="Bileşik Skor">
            <h2>Bileşik Skor</h2>
            <strong className="lx-result-wpm">{blendedScore(comp, read.wpm, target)}</strong>
            <p>{programme ? `Anlama ${comp}% · KDK ${read.wpm} / ${target} hedef` : `Anlama ${comp}%`}</p>
            <div className="lx-actions lx-actions-center">
              <button type="button" className="lx-button lx-button-quiet" onClick={() => setPhase('setup')}>Yeniden çalış</button>
              <button type="button" className="lx-button" {...{ [LX_MARK.back]: '' }} onClick={() => setMod(programme ? 'daily' : 'home')}>
                {programme ? 'Programa dön' : '← Çalışmalara dön'}
              </button>
            </div>
          </section>
        )}
      </div>
    );
  }

  return (
    <section className="lx-reading-card" aria-labelledby="lx-balance-title">
      <LXIntroGuide firstStep="Hedef hızında oku, ardından soruları yanıtla." />
      <h2 id="lx-balance-title" {...{ [LX_MARK.activityHeading]: '' }}>⚖️ Hız-Anlama Dengesi</h2>
      <p className="lx-note-badge" {...{ [LX_MARK.note]: '' }}>🔬 Gerçek okuma becerisi: hız + anlama birlikte ölçülür</p>
      {texts.length === 0 ? <p role="alert">Bu seviyede açık metin yok.</p> : <TextPicker texts={texts} index={index} setIndex={setIndex} />}
      <div className="lx-wpm-slider">
        <label htmlFor={sliderId} className="lx-field-label">Hedef Okuma Hızı</label>
        <div className="lx-wpm-row">
          <input id={sliderId} type="range" min={BALANCE_TARGET.min} max={BALANCE_TARGET.max} step={BALANCE_TARGET.step} value={target}
            onChange={(e) => setTarget(Number(e.target.value))} />
          <output htmlFor={sliderId} className="lx-wpm-value">{`${target} KDK`}</output>
        </div>
      </div>
      <p className="lx-hint">💡 Hedef hızında oku → anlama soruları → bileşik skor</p>
      <p className="lx-note-line">Skor = Anlama %60 + Hız uyumu %40</p>
      <div className="lx-actions">
        <button type="button" className="lx-button" disabled={!text} onClick={start}>▶ Okumaya Başla</button>
      </div>
    </section>
  );
}
