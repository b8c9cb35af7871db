// "Kelimeyi Bul, Sayıyı Hatırla": hold a number in mind, press the space bar on the target
// word in a stream of look-alikes, take a second number in the middle of the stream, then
// write both numbers. The stream runs on display frames; each word's time counts from the
// frame that draws it.
import { useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { useActivityPhase } from '../../shell/activity';
import type { ModuleSession } from '../../store';
import { LXActionButton } from '../reading/ActionButton';
import { startFrameRun, startPacedRun, type FrameRun, type PacedRun } from '../reading/pacedRun';
import { LXActivityResult } from './ActivityResult';
import { attentionEnv } from './env';
import { AttentionIntro, BackButton, attentionRecord, fromTextEntry, mark, useOnceSave, useTeardown, useWindowKey } from './parts';
import {
  DUAL_LENGTH, DUAL_MID_PAUSE_MS, DUAL_TARGET_COUNT, buildDualStream, distractorVariety, dualFamilyDeck, dualMemory, dualScore,
  type DualStream,
} from './searchRules';

export interface DualTaskProps { setMod: (key: string) => void; addSession: (r: ModuleSession) => void }

type Phase = 'intro' | 'memory' | 'targetcue' | 'play' | 'midMemory' | 'recall' | 'result';
const HALF = DUAL_LENGTH / 2;

export function ReadingDualTaskModule({ setMod, addSession }: DualTaskProps) {
  const [phase, setPhase] = useState<Phase>('intro');
  const [stream, setStream] = useState<DualStream | null>(null);
  const [index, setIndex] = useState(-1);
  const [answers, setAnswers] = useState<[string, string]>(['', '']);
  const [result, setResult] = useState<{ score: number; hits: number; falseAlarms: number; memory: number } | null>(null);
  const tally = useRef({ hits: 0, falseAlarms: 0, answered: -1, index: -1 });
  const run = useRef<PacedRun | FrameRun | null>(null);
  const second = useRef<HTMLInputElement>(null);
  const { save, reset } = useOnceSave(addSession, true);
  useActivityPhase(phase);

  const stop = () => { run.current?.stop(); run.current = null; };
  useTeardown(stop);
  const home = () => { stop(); setMod('home'); };

  const begin = () => {
    stop();
    reset();
    const s = buildDualStream(dualFamilyDeck.next(attentionEnv.random), attentionEnv.random);
    tally.current = { hits: 0, falseAlarms: 0, answered: -1, index: -1 };
    setStream(s);
    setIndex(-1);
    setAnswers(['', '']);
    setResult(null);
    setPhase('memory');
  };

  const playHalf = (s: DualStream, offset: number) => {
    stop();
    tally.current.index = -1;
    setIndex(-1);
    setPhase('play');
    run.current = startPacedRun({
      count: HALF,
      unitMs: (i) => s.ms[offset + i],
      clock: attentionEnv.clock,
      onGroup: (i) => { tally.current.index = offset + i; flushSync(() => setIndex(offset + i)); },
      onEnd: () => {
        run.current = null;
        tally.current.index = -1;
        if (offset === 0) midPause(s);
        else flushSync(() => setPhase('recall'));
      },
    });
  };

  const midPause = (s: DualStream) => {
    flushSync(() => setPhase('midMemory'));
    run.current = startFrameRun({
      durationMs: DUAL_MID_PAUSE_MS,
      clock: attentionEnv.clock,
      onFrame: () => {},
      onEnd: () => { run.current = null; playHalf(s, HALF); },
    });
  };

  useWindowKey(phase === 'play', (e) => {
    if (e.key !== ' ' && e.code !== 'Space') return;
    if (fromTextEntry(e)) return;
    e.preventDefault();
    if (e.repeat || !stream) return;
    const t = tally.current;
    if (t.index < 0 || t.answered === t.index) return;
    t.answered = t.index;
    if (stream.words[t.index] === stream.target) t.hits += 1;
    else t.falseAlarms += 1;
  });

  const ready = answers.every((a) => /^\d{2}$/.test(a));
  const submit = () => {
    if (!stream || !ready || phase !== 'recall') return;
    const memory = dualMemory(answers, stream);
    const { hits, falseAlarms } = tally.current;
    const score = dualScore(hits, falseAlarms, memory);
    save(attentionRecord('Çift Görev', 'Kelimeyi Bul, Sayıyı Hatırla', {
      attentionScore: score, memoryScore: memory * 50, hits, falseAlarms, targetCount: DUAL_TARGET_COUNT, presentedCount: DUAL_LENGTH,
      memoryItemCount: 2, midStreamMemoryUpdate: true, variablePresentation: true,
      presentationMinMs: Math.min(...stream.ms), presentationMaxMs: Math.max(...stream.ms), distractorVariety: distractorVariety(stream),
      color: '#c4a7ec',
    }));
    setResult({ score, hits, falseAlarms, memory });
    setPhase('result');
  };
  const setAnswer = (i: 0 | 1, v: string) => {
    const digits = v.replace(/\D/g, '').slice(0, 2);
    setAnswers((cur) => (i === 0 ? [digits, cur[1]] : [cur[0], digits]));
  };

  if (phase === 'intro' || !stream) {
    return (
      <AttentionIntro heading="Kelimeyi Bul, Sayıyı Hatırla" startLabel="İlk Sayıyı Göster" onStart={begin} onBack={home}
        lines={['Önce bir sayıyı aklında tut, sonra akan kelimeler arasında hedef kelimeyi yakala.']} />
    );
  }
  if (phase === 'memory' || phase === 'midMemory') {
    const first = phase === 'memory';
    return (
      <section className="lx-att-center lx-dual-memory" aria-label={first ? 'İlk sayı' : 'Ortadaki sayı'}>
        <BackButton onBack={home} />
        <h2 className="lx-dual-step">{first ? '01 / İLK SAYIYI HATIRLA' : '03 / ORTADAKİ SAYIYI HATIRLA'}</h2>
        <p className="lx-dual-number">{first ? stream.first : stream.middle}</p>
        <p>{first ? 'Bu iki basamaklı sayıyı aklında tut.'
          : 'Bu iki basamaklı sayıyı da aklında tut. Kelime akışı 4 saniye sonra kendiliğinden sürecek.'}</p>
        {first
          ? <LXActionButton label="Aklımda · Hedef Kelimeyi Göster" autoFocus onClick={() => setPhase('targetcue')} />
          : <LXActionButton label="Aklımda · Kelimelere Devam Et" autoFocus onClick={() => playHalf(stream, HALF)} />}
      </section>
    );
  }
  if (phase === 'targetcue') {
    return (
      <section className="lx-att-center lx-dual-memory" aria-label="Hedef kelime">
        <BackButton onBack={home} />
        <h2 className="lx-dual-step">02 / HEDEFİNİ ÖĞREN</h2>
        <p className="lx-dual-word">{stream.target}</p>
        <p>Yalnız bu kelimeyi görünce BOŞLUK tuşuna bas. Benzer yazılan diğer sözcüklere basma.</p>
        <LXActionButton label="Hazırım · Akışı Başlat" autoFocus onClick={() => playHalf(stream, 0)} />
      </section>
    );
  }
  if (phase === 'play') {
    return (
      <section className="lx-att-center lx-dual-play" aria-label="Kelime akışı">
        <BackButton onBack={home} />
        <p className="lx-att-line" {...mark('runningChrome')}>Hedef kelime geldiğinde boşluk tuşuna bas.</p>
        <p className="lx-dual-word lx-dual-stream" data-lx-item={index} data-lx-ms={index >= 0 ? stream.ms[index] : undefined}>{index >= 0 ? stream.words[index] : '\u00a0'}</p>
      </section>
    );
  }
  if (phase === 'recall') {
    return (
      <section className="lx-att-card lx-dual-recall" aria-labelledby="lx-dual-recall-h">
        <BackButton onBack={home} />
        <h2 id="lx-dual-recall-h">Sayıları sırayla yaz</h2>
        <label className="lx-field-label" htmlFor="lx-dual-a">Başlangıçta gösterilen sayı</label>
        <input id="lx-dual-a" className="lx-dual-input" inputMode="numeric" autoComplete="off" maxLength={2} autoFocus value={answers[0]}
          onChange={(e) => setAnswer(0, e.target.value)}
          onKeyDown={(e) => { if (e.key === 'Enter') { e.preventDefault(); second.current?.focus(); } }} />
        <label className="lx-field-label" htmlFor="lx-dual-b">Akışın ortasında gösterilen sayı</label>
        <input id="lx-dual-b" ref={second} className="lx-dual-input" inputMode="numeric" autoComplete="off" maxLength={2} value={answers[1]}
          onChange={(e) => setAnswer(1, e.target.value)}
          onKeyDown={(e) => { if (e.key === 'Enter') { e.preventDefault(); submit(); } }} />
        <div className="lx-actions"><LXActionButton label="Kaydet ve devam et" disabled={!ready} onClick={submit} /></div>
      </section>
    );
  }
  const r = result ?? { score: 0, hits: 0, falseAlarms: 0, memory: 0 };
  return (
    <LXActivityResult title="Kelimeyi Bul, Sayıyı Hatırla Tamamlandı" score={r.score} color="#c4a7ec" onAgain={begin} onHome={home}
      detail="Hedefi ayırt etme ve sayı belleği ayrı gösterilir."
      breakdown={[
        { label: 'Hedef yakalama', value: `%${Math.round((r.hits / DUAL_TARGET_COUNT) * 100)}`, detail: `${r.hits}/${DUAL_TARGET_COUNT} hedef` },
        { label: 'Yanlış işaret', value: String(r.falseAlarms), detail: 'Hedef olmayan kelimeler' },
        { label: 'Sayıları hatırlama', value: `%${r.memory * 50}`, detail: `${r.memory}/2 sayı` },
      ]} />
  );
}
