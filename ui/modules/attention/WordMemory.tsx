// "Kelime Hafızası": watch 15 words one by one, then pick the ones seen from a list of 15, in
// 10 sets; the level (how many shown words come back) carries over from the last run. The
// words run on display frames, 850 ms each from the frame that draws it, then a 150 ms blank.
import { useMemo, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { useActivityPhase } from '../../shell/activity';
import type { ModuleSession, SessionRecord } from '../../store';
import { LXActionButton } from '../reading/ActionButton';
import { startPacedRun, type PacedRun } from '../reading/pacedRun';
import { LXActivityResult } from './ActivityResult';
import { attentionEnv } from './env';
import { AttentionIntro, BackButton, ProgressBar, attentionRecord, mark, useOnceSave, useTeardown } from './parts';
import { LX_MEMORY_WORDS } from './memoryWords';
import {
  MEMORY_GAP_MS, MEMORY_MODULE, MEMORY_POOL_SHORT, MEMORY_SETS, MEMORY_SHOWN, MEMORY_WORD_MS, MemoryPoolShort, freshMemoryPool,
  lxWordMemoryProgress, memoryScore, memoryStart, prepareMemorySet, reviewMemorySet, type MemoryLevel, type MemorySet, type SetReview,
} from './memoryRules';

export interface WordMemoryProps { setMod: (key: string) => void; addSession: (r: ModuleSession) => void; sessions?: SessionRecord[] | unknown }

type Phase = 'intro' | 'show' | 'choose' | 'review' | 'result';
interface Run {
  pool: string[]; level: MemoryLevel; streak: number; startLevel: MemoryLevel; set: MemorySet; setNo: number;
  reviews: SetReview[]; startedAt: number; raised: boolean;
}

export function WordMemoryModule({ setMod, addSession, sessions }: WordMemoryProps) {
  const [phase, setPhase] = useState<Phase>('intro');
  const [word, setWord] = useState(-1);
  const [marked, setMarked] = useState<ReadonlySet<string>>(new Set());
  const [error, setError] = useState<string | null>(null);
  const [result, setResult] = useState<{ score: number; hits: number; oldTotal: number; falseAlarms: number; level: number } | null>(null);
  const [, redraw] = useState(0);
  const run = useRef<Run | null>(null);
  const paced = useRef<PacedRun | null>(null);
  const start0 = useMemo(() => memoryStart(sessions), [sessions]);
  const { save, reset } = useOnceSave(addSession);
  useActivityPhase(phase);

  const stop = () => { paced.current?.stop(); paced.current = null; };
  useTeardown(stop);
  const home = () => { stop(); setMod('home'); };

  const showSet = (r: Run) => {
    stop();
    setMarked(new Set());
    setWord(-1);
    setPhase('show');
    paced.current = startPacedRun({
      count: MEMORY_SHOWN * 2,
      unitMs: (i) => (i % 2 === 0 ? MEMORY_WORD_MS : MEMORY_GAP_MS),
      clock: attentionEnv.clock,
      onGroup: (i) => flushSync(() => setWord(i % 2 === 0 ? i / 2 : -1)),
      onEnd: () => { paced.current = null; flushSync(() => setPhase('choose')); },
    });
  };

  const prepare = (r: Run, level: MemoryLevel): boolean => {
    try {
      r.set = prepareMemorySet(r.pool, level, attentionEnv.random);
      return true;
    } catch (e) {
      if (!(e instanceof MemoryPoolShort)) throw e;
      stop();
      setError(MEMORY_POOL_SHORT);
      setPhase('intro');
      return false;
    }
  };

  const start = () => {
    reset();
    setError(null);
    setResult(null);
    const r: Run = { pool: freshMemoryPool(attentionEnv.random), level: start0.level, streak: start0.streak, startLevel: start0.level,
      set: null as unknown as MemorySet, setNo: 1, reviews: [], startedAt: attentionEnv.now(), raised: false };
    if (!prepare(r, r.level)) return;
    run.current = r;
    showSet(r);
  };

  const toggle = (w: string) => {
    if (phase !== 'choose') return;
    setMarked((cur) => { const n = new Set(cur); if (n.has(w)) n.delete(w); else n.add(w); return n; });
  };
  const evaluate = () => {
    const r = run.current;
    if (!r || phase !== 'choose') return;
    const review = reviewMemorySet(r.set, r.setNo, marked);
    const before = r.level;
    const next = lxWordMemoryProgress(r.level, r.streak, review.full);
    r.level = next.level;
    r.streak = next.streak;
    r.raised = before === 7 && next.level === 10;
    r.reviews.push(review);
    setPhase('review');
    redraw((n) => n + 1);
  };
  const nextSet = () => {
    const r = run.current;
    if (!r || phase !== 'review') return;
    if (r.setNo < MEMORY_SETS) {
      r.setNo += 1;
      if (prepare(r, r.level)) showSet(r);
      return;
    }
    const s = memoryScore(r.reviews);
    save(attentionRecord(MEMORY_MODULE, MEMORY_MODULE, {
      attentionScore: s.score, memoryScore: s.score, setCount: MEMORY_SETS, shownWordsPerSet: MEMORY_SHOWN, totalOldWords: s.oldTotal,
      recognizedOldWords: s.hits, falseAlarms: s.falseAlarms, correctRejections: s.correctRejections,
      fullSuccessSets: r.reviews.filter((x) => x.full).length, memoryLevelStart: r.startLevel, memoryLevelEnd: r.level,
      memoryFullStreakEnd: r.level === 7 ? Math.min(2, r.streak) : 0, wordDisplayMs: MEMORY_WORD_MS, wordGapMs: MEMORY_GAP_MS,
      uniqueWordCount: r.pool.length > 0 ? LX_MEMORY_WORDS.length - r.pool.length : null,
      durationSeconds: Math.round((attentionEnv.now() - r.startedAt) / 1000), color: '#c4a7ec',
    }));
    setResult({ score: s.score, hits: s.hits, oldTotal: s.oldTotal, falseAlarms: s.falseAlarms, level: r.level });
    setPhase('result');
  };

  const r = run.current;
  if (phase === 'intro' || !r) {
    return (
      <AttentionIntro heading="Kelime Hafızası" icon="🧠" startLabel="10 Setlik Çalışmayı Başlat" onStart={start} onBack={home}
        lines={['Kelimeleri tek tek izle, sonra gördüklerini listeden seç.']}>
        {error ? <p className="lx-error" role="alert">{error}</p> : null}
      </AttentionIntro>
    );
  }
  if (phase === 'result' && result) {
    return (
      <LXActivityResult title="Kelime Hafızası Tamamlandı" score={result.score} color="#c4a7ec" onAgain={start} onHome={home}
        detail={`${result.hits}/${result.oldTotal} gösterilen kelime tanındı · ${result.falseAlarms} yanlış işaretleme · ulaşılan düzey ${result.level} birim`} />
    );
  }
  if (phase === 'show') {
    return (
      <section className="lx-att-center lx-mem-show" aria-label="Kelimeler">
        <BackButton onBack={home} />
        <div className="lx-mem-wrap">
          <div {...mark('runningChrome')}>
            <p className="lx-att-line">{`Set ${r.setNo}/${MEMORY_SETS}`}</p>
            <p className="lx-att-line">{`Kelime ${Math.max(0, word) + 1}/${MEMORY_SHOWN}`}</p>
          </div>
          <ProgressBar value={(r.setNo - 1) / MEMORY_SETS} label="İlerleme" />
          <div className="lx-mem-card"><span className="lx-mem-word" data-lx-item={word}>{word >= 0 ? r.set.shown[word] : ''}</span></div>
          <p className="lx-note-line" {...mark('runningChrome')}>Yalnızca kelimeye odaklan; ezberlemek için sesli tekrar yapma.</p>
        </div>
      </section>
    );
  }
  const review = phase === 'review' ? r.reviews[r.reviews.length - 1] : null;
  const oldSet = new Set(r.set.old);
  const label = (w: string) => (oldSet.has(w) ? (marked.has(w) ? 'Doğru' : 'Unutulan') : marked.has(w) ? 'Yanlış' : 'Doğru eleme');
  return (
    <section className="lx-att-card lx-mem-choose" aria-labelledby="lx-mem-h">
      <BackButton onBack={home} />
      <h2 id="lx-mem-h">{review ? 'Set Sonucu' : 'Gördüğün Kelimeleri İşaretle'}</h2>
      {!review ? (
        <>
          <p className="lx-att-line" {...mark('runningChrome')}>{`${r.setNo}/${MEMORY_SETS}`}</p>
          <p className="lx-note-line" {...mark('runningChrome')}>Yalnızca biraz önce ekranda gördüğünü düşündüğün kelimeleri seç. Seçimini değiştirmek için düğmeye yeniden basabilirsin.</p>
        </>
      ) : null}
      <ul className="lx-mem-list">
        {r.set.choices.map((w) => (
          <li key={w} className={review ? `lx-mem-item lx-mem-${label(w) === 'Doğru' || label(w) === 'Doğru eleme' ? 'ok' : 'bad'}` : 'lx-mem-item'}>
            <span className="lx-mem-choice">{w}</span>
            {review ? <span className="lx-mem-label">{label(w)}</span> : (
              <button type="button" className={marked.has(w) ? 'lx-chip lx-chip-on' : 'lx-chip'} aria-pressed={marked.has(w)}
                aria-label={`${w}: ${marked.has(w) ? 'Gördüm ✓' : 'Gördüm'}`} onClick={() => toggle(w)}>{marked.has(w) ? 'Gördüm ✓' : 'Gördüm'}</button>
            )}
          </li>
        ))}
      </ul>
      {review ? (
        <>
          <div className="lx-att-breakdown">
            {([['Doğru hatırlanan', review.hits], ['Unutulan', review.misses], ['Yanlış işaretlenen', review.falseAlarms], ['Doğru elenen', review.correctRejections]] as const)
              .map(([l, v]) => <div key={l} className="lx-att-figure"><span className="lx-att-figure-label">{l}</span><strong className="lx-att-figure-value">{v}</strong></div>)}
          </div>
          <p className="lx-notice">{r.raised ? '3 tam başarı! Sonraki set 10 birim.' : review.full ? 'Tam başarı!' : 'Bu sette dikkat puanı kaydedildi.'}</p>
          <div className="lx-actions"><LXActionButton label={r.setNo < MEMORY_SETS ? 'Sonraki Set' : 'Çalışmayı Bitir'} onClick={nextSet} autoFocus /></div>
        </>
      ) : (
        <div className="lx-actions"><LXActionButton label="Seçimlerimi Kontrol Et" onClick={evaluate} /></div>
      )}
    </section>
  );
}
