// Inner-voice drill: two-word groups in the centre while a counting rhythm runs beside them
// on its own 400 ms cycle, to crowd out silent pronunciation.
import { useEffect, useMemo, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { LX_MARK, useActivityPhase, useBackAction } from '../../../shell/activity';
import { turkishShortDate } from '../../../store';
import type { ListedText } from '../../../content';
import { LXIntroGuide, ReadingStopButton, TextPicker, WpmSlider } from '../controls';
import { Quiz, WpmResult } from '../Quiz';
import { initialTextIndex, smartInitialWpm, wrapIndex } from '../route';
import { moduleTexts, paragraphs, sessionGrade } from '../texts';
import { textWordCount, toChunks } from '../pacing';
import { browserClock, startFrameRun, startPacedRun, type FrameClock, type FrameRun, type PacedRun } from '../pacedRun';
import type { ReadingModuleProps } from '../BlockReading';
import { drillSession } from './record';
import { RHYTHM_METHODS, speedOf, subvocalTickMs, syllableIndex, type RhythmMethod } from './textRules';

export const NO_READABLE_TEXT = 'Bu çalışma için okunabilir bir metin bulunamadı. Başka bir metin seç.';

interface Done { text: ListedText; wpm: number }

export function Subvocal({ grade, addSession, customTexts, student, sd, clock = browserClock }: ReadingModuleProps & { clock?: FrameClock }) {
  const texts = useMemo(() => moduleTexts(grade, customTexts, student, sd), [grade, customTexts, student, sd]);
  const [index, setIndex] = useState<number>(() => initialTextIndex());
  const [wpm, setWpm] = useState(() => smartInitialWpm('text', 200));
  const [method, setMethod] = useState<RhythmMethod>('sayi');
  const [phase, setPhase] = useState<'setup' | 'running' | 'done'>('setup');
  const [group, setGroup] = useState(0);
  const [syllable, setSyllable] = useState(0);
  const [done, setDone] = useState<Done | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const groupRun = useRef<PacedRun | null>(null);
  const rhythmRun = useRef<FrameRun | null>(null);
  const saved = useRef(false);
  useActivityPhase(phase);

  const stopAll = () => {
    groupRun.current?.stop();
    rhythmRun.current?.stop();
    groupRun.current = null;
    rhythmRun.current = null;
  };
  useEffect(() => stopAll, []);

  const text: ListedText | undefined = texts.length > 0 ? texts[wrapIndex(index, texts.length)] : undefined;
  const groups = useMemo(() => toChunks(paragraphs(text), 2), [text]);
  const info = RHYTHM_METHODS.find((m) => m.id === method) ?? RHYTHM_METHODS[0];

  const start = () => {
    if (!text || groups.length === 0) { setMessage(NO_READABLE_TEXT); return; }
    setMessage(null);
    saved.current = false;
    setDone(null);
    setGroup(0);
    setSyllable(0);
    setPhase('running');
    const words = textWordCount(text);
    groupRun.current = startPacedRun({
      count: groups.length, tickMs: subvocalTickMs(wpm), clock,
      onGroup: (i) => flushSync(() => setGroup(i)),
      onEnd: (s, e) => {
        stopAll();
        flushSync(() => { setDone({ text, wpm: speedOf(words, e - s) }); setPhase('done'); });
      },
    });
    // The rhythm keeps its own cycle, independent of the group tick.
    let last = 0;
    rhythmRun.current = startFrameRun({
      durationMs: Infinity, clock,
      onFrame: (elapsed) => {
        const k = syllableIndex(elapsed);
        if (k !== last) { last = k; flushSync(() => setSyllable(k)); }
      },
    });
  };

  const stop = () => { stopAll(); setPhase('setup'); };
  // While it runs, the frame's back step stops the drill without a result.
  useBackAction(phase === 'running' ? 'Durdur' : null, stop);

  const save = (comp: number | null) => {
    if (saved.current || !done) return;
    saved.current = true;
    const now = Date.now();
    addSession(drillSession({
      id: now, date: turkishShortDate(now), module: 'İç Sesi Azaltma', wpm: done.wpm, grade: sessionGrade(done.text, grade), title: done.text.title,
      ...(comp !== null ? { comp, comprehension: comp } : {}),
    }));
  };

  if (phase === 'running' && text) {
    return (
      <section className="lx-subvocal" aria-label={text.title}>
        <div className="lx-subvocal-stage">
          <span className="lx-block-group lx-subvocal-group">{groups[group] ?? ''}</span>
          <aside className="lx-subvocal-rhythm" aria-label="Ritim">
            <span className="lx-field-label">Ritim</span>
            <strong>{info.syllables[syllable]}</strong>
          </aside>
        </div>
        <div className="lx-subvocal-foot" {...{ [LX_MARK.runningChrome]: '' }}>
          <div className="lx-progress" aria-hidden="true"><span style={{ width: `${((group + 1) / groups.length) * 100}%` }} /></div>
        </div>
        <ReadingStopButton onClick={stop} label="⏹ Durdur" />
      </section>
    );
  }

  if (phase === 'done' && done) {
    return (
      <div className="lx-reading-column">
        <WpmResult wpm={done.wpm} onSave={() => save(null)} />
        <Quiz questions={done.text.questions ?? []} onComplete={(_c, _t, pct) => { if (Number.isFinite(pct)) save(pct); }} />
      </div>
    );
  }

  return (
    <section className="lx-reading-card" aria-labelledby="lx-subvocal-title">
      <LXIntroGuide firstStep="Ritmi sürdürürken kelime gruplarını gözlerinle takip et." />
      <h2 id="lx-subvocal-title" {...{ [LX_MARK.activityHeading]: '' }}>🔇 İç Sesi Azaltma</h2>
      <p className="lx-note-badge" {...{ [LX_MARK.note]: '' }}>Ritmi sürdürürken kelime gruplarını gözlerinle takip et.</p>
      {texts.length === 0 ? <p role="alert">Bu seviyede açık metin yok.</p> : <TextPicker texts={texts} index={index} setIndex={setIndex} />}
      <WpmSlider wpm={wpm} setWpm={setWpm} />
      <span className="lx-field-label lx-gap">Ritim Yöntemi</span>
      <div className="lx-mode-cards lx-mode-cards-small" role="group" aria-label="Ritim Yöntemi">
        {RHYTHM_METHODS.map((m) => (
          <button key={m.id} type="button" className={`lx-mode-card${method === m.id ? ' lx-mode-card-on' : ''}`} aria-pressed={method === m.id} onClick={() => setMethod(m.id)}>
            <strong>{m.label}</strong>
            <span className="lx-mode-text">{m.name}</span>
          </button>
        ))}
      </div>
      {message && <p className="lx-error" role="alert">{message}</p>}
      <div className="lx-actions">
        <button type="button" className="lx-button" disabled={!text} onClick={start}>Başla</button>
      </div>
    </section>
  );
}
