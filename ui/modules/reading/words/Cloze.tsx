// Missing letters: every second word loses its inner vowels, so the student reads by word
// shape and context. Only the reading speed is recorded.
import { useMemo, useState } from 'react';
import { LX_MARK, useActivityPhase, useBackAction } from '../../../shell/activity';
import { turkishShortDate } from '../../../store';
import type { ListedText } from '../../../content';
import { LXIntroGuide, TextPicker } from '../controls';
import { initialTextIndex, wrapIndex } from '../route';
import { moduleTexts, paragraphs, sessionGrade } from '../texts';
import { textWordCount } from '../pacing';
import { browserClock, type FrameClock } from '../pacedRun';
import type { ReadingModuleProps } from '../BlockReading';
import { useRunClock } from './runClock';
import { drillSession } from './record';
import { clozeParagraph, speedOf } from './textRules';

const EXAMPLE: readonly { w: string; gap: boolean }[] = [
  { w: 'Ali', gap: false }, { w: 'b.g.n', gap: true }, { w: 'eve', gap: false }, { w: 'g.ç', gap: true }, { w: 'gelecek.', gap: false },
];

export function Cloze({ grade, addSession, customTexts, student, sd, setMod, clock = browserClock }: ReadingModuleProps & { clock?: FrameClock }) {
  const texts = useMemo(() => moduleTexts(grade, customTexts, student, sd), [grade, customTexts, student, sd]);
  const [index, setIndex] = useState<number>(() => initialTextIndex());
  const [phase, setPhase] = useState<'setup' | 'reading' | 'done'>('setup');
  const [done, setDone] = useState<{ title: string; seconds: number } | null>(null);
  const timer = useRunClock(clock);
  useActivityPhase(phase);

  const text: ListedText | undefined = texts.length > 0 ? texts[wrapIndex(index, texts.length)] : undefined;
  const altered = useMemo(() => paragraphs(text).map(clozeParagraph), [text]);

  const back = () => { timer.stop(); setPhase('setup'); };
  useBackAction(phase === 'reading' ? '← Geri' : null, back);

  const start = () => { if (!text) return; setDone(null); setPhase('reading'); timer.start(); };

  const finish = () => {
    if (phase !== 'reading' || !text) return;
    const ms = timer.stop();
    const now = Date.now();
    addSession(drillSession({ id: now, date: turkishShortDate(now), module: 'Eksik Harf', wpm: speedOf(textWordCount(text), ms), grade: sessionGrade(text, grade), title: text.title }));
    setDone({ title: text.title, seconds: Math.round(ms / 1000) });
    setPhase('done');
  };

  if (phase === 'reading' && text) {
    return (
      <section className="lx-reading-surface lx-cloze" data-lx-band={sessionGrade(text, grade)} aria-label={text.title}>
        <div className="lx-reading-head">
          <button type="button" className="lx-button lx-button-quiet" {...{ [LX_MARK.back]: '' }} onClick={back}>← Geri</button>
          <h2>{text.title}</h2>
          <span className="lx-note-badge">🔤 Eksik Harf</span>
        </div>
        <div className="lx-reading-text">
          {altered.map((words, i) => (
            <p key={i}>
              {words.map((w, k) => (
                <span key={k}>
                  {k > 0 && ' '}
                  <span className={w.altered ? 'lx-cloze-gap' : 'lx-cloze-word'}>{w.text}</span>
                </span>
              ))}
            </p>
          ))}
        </div>
        <div className="lx-actions"><button type="button" className="lx-button" onClick={finish}>✓ Tamamladım</button></div>
      </section>
    );
  }

  if (phase === 'done' && done) {
    return (
      <section className="lx-reading-card lx-end-card" aria-labelledby="lx-cloze-end">
        <div className="lx-big-badge" aria-hidden="true">✅</div>
        <h2 id="lx-cloze-end">Tebrikler!</h2>
        <p>{`${done.title} · ${done.seconds}sn`}</p>
        <div className="lx-actions lx-actions-center">
          <button type="button" className="lx-button lx-button-quiet" onClick={() => setPhase('setup')}>← Başa Dön</button>
          <button type="button" className="lx-button" onClick={() => setMod('home')}>Ana Menü</button>
        </div>
      </section>
    );
  }

  return (
    <section className="lx-reading-card" aria-labelledby="lx-cloze-title">
      <LXIntroGuide firstStep="Eksik harfli kelimeleri biçiminden ve anlamından tanıyarak oku." />
      <h2 id="lx-cloze-title" {...{ [LX_MARK.activityHeading]: '' }}>🔤 Eksik Harf</h2>
      <p className="lx-note-badge" {...{ [LX_MARK.note]: '' }}>Kelimeler dönüşümlü · normal / eksik / normal / eksik</p>
      <div className="lx-cloze-example">
        <span className="lx-kicker">ÖRNEK</span>
        <p>{EXAMPLE.map((e, i) => <span key={i}>{i > 0 && ' '}<span className={e.gap ? 'lx-cloze-gap' : 'lx-cloze-word'}>{e.w}</span></span>)}</p>
      </div>
      {texts.length === 0 ? <p role="alert">Bu seviyede açık metin yok.</p> : <TextPicker texts={texts} index={index} setIndex={setIndex} />}
      <div className="lx-actions">
        <button type="button" className="lx-button" disabled={!text} onClick={start}>▶ Okumaya Başla</button>
      </div>
    </section>
  );
}
