// The comprehension loop around a paced reading: a prediction from the title and the first
// paragraph, ten keyword rounds, the reading itself, a retelling from memory and the quiz.
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { flushSync } from 'react-dom';
import { LX_MARK } from '../../../shell/activity';
import { buildKeywordRounds, extractKeywords, KEYWORD_ROUND_COUNT, type KeywordRound } from '../../../content/keywords';
import type { ModuleSession } from '../../../store';
import { clockText } from '../pacing';
import { startFrameRun, type FrameClock } from '../pacedRun';
import { Quiz } from '../Quiz';
import { isProgrammeMode } from '../route';
import { homeworkActive } from '../homework';
import { paragraphs } from '../texts';

export interface LoopText { title: string; lines?: unknown; questions?: unknown }

export interface LoopState {
  prediction: string;
  selectedKw: string[];
  retell: string;
  retellWords: number;
}

export const EMPTY_LOOP: LoopState = { prediction: '', selectedKw: [], retell: '', retellWords: 0 };

export function countWords(text: string): number {
  const t = text.trim();
  return t === '' ? 0 : t.split(/\s+/).length;
}

export const RETELL_MIN_WORDS = 5;

/** The finish label of the retelling: it asks for words until there are five. */
export function retellButtonLabel(words: number): string {
  return words >= RETELL_MIN_WORDS ? '✓ Eğitimciye Göster' : `En az ${RETELL_MIN_WORDS} kelime yaz (${words}/${RETELL_MIN_WORDS})`;
}

export function PredictPhase({ text, prediction, setPrediction, onNext }: {
  text: LoopText; prediction: string; setPrediction: (v: string) => void; onNext: () => void;
}) {
  const first = paragraphs(text)[0] ?? '';
  return (
    <section className="lx-reading-card lx-loop-card" aria-labelledby="lx-predict-title">
      <span className="lx-kicker">📌 Başlık & İlk Cümle</span>
      <h2 id="lx-predict-title">{text.title}</h2>
      <p className="lx-loop-first">{first}</p>
      <p><strong>🔮 Öngörü:</strong> Bu metin ne hakkında? Okumadan önce tahmin et.</p>
      <label className="lx-field-label" htmlFor="lx-prediction">Tahminin</label>
      <textarea id="lx-prediction" className="lx-loop-text" rows={4} value={prediction}
        placeholder="Bu metin ne hakkında olacak? Neler anlatılacak sence?" onChange={(e) => setPrediction(e.target.value)} />
      <div className="lx-actions">
        <button type="button" className="lx-button lx-button-quiet" onClick={onNext}>Atla →</button>
        <button type="button" className="lx-button" onClick={onNext}>Devam → Anahtar Kelime</button>
      </div>
    </section>
  );
}

/** Rounds of one text title, built once with the injected draw. */
export function useKeywordRounds(text: LoopText | undefined, random: () => number): KeywordRound[] {
  const title = text?.title ?? '';
  // The rounds belong to the title: a re-render must not shuffle them again.
  return useMemo(() => (text ? buildKeywordRounds(text, KEYWORD_ROUND_COUNT, random) : []), [title]);
}

export const KEYWORD_NEXT_MS = 650;

export function KeywordPhase({ rounds, selectedKw, onPick, onBack, onReady, clock }: {
  rounds: readonly KeywordRound[]; selectedKw: readonly string[]; onPick: (word: string) => void;
  onBack: () => void; onReady: () => void; clock?: FrameClock;
}) {
  const [round, setRound] = useState(0);
  const [picked, setPicked] = useState<string | null>(null);
  const wait = useRef<{ stop(): void } | null>(null);
  useEffect(() => () => wait.current?.stop(), []);
  useEffect(() => { setRound(0); setPicked(null); wait.current?.stop(); }, [rounds]);

  if (round >= rounds.length) {
    return (
      <section className="lx-reading-card lx-loop-card" aria-labelledby="lx-kw-ready">
        <span className="lx-kicker" id="lx-kw-ready">{`${rounds.length === KEYWORD_ROUND_COUNT ? '10' : rounds.length} KELİME TAMAMLANDI`}</span>
        <h2>Şimdi okumaya başlayalım.</h2>
        <p>Hazır olduğunda metni aç. Okuma çalışması sen hazır olmadan başlamaz.</p>
        {selectedKw.length > 0 && <p className="lx-note-line">{`Seçtiklerin: ${selectedKw.join(', ')}`}</p>}
        <div className="lx-actions">
          <button type="button" className="lx-button lx-button-quiet" onClick={onBack}>← Geri</button>
          <button type="button" className="lx-button" onClick={onReady}>Hazırım · Metni Aç</button>
        </div>
      </section>
    );
  }
  const r = rounds[round];
  const pick = (w: string) => {
    if (picked !== null) return;
    setPicked(w);
    onPick(w);
    wait.current = startFrameRun({
      durationMs: KEYWORD_NEXT_MS, clock, onFrame: () => {},
      onEnd: () => { wait.current = null; flushSync(() => { setPicked(null); setRound((n) => n + 1); }); },
    });
  };
  return (
    <section className="lx-reading-card lx-loop-card" aria-labelledby="lx-kw-title">
      <p id="lx-kw-title"><strong>🔑 Metinde bulunabilecek kelimeyi seç:</strong> Her turda üç kelimeden yalnız biri metnin sık geçen içerik kelimelerindendir.</p>
      <div className="lx-kw-choices" role="group" aria-labelledby="lx-kw-title">
        {r.choices.map((c) => {
          const mark = picked === null ? '' : c === r.target ? ' lx-kw-right' : c === picked ? ' lx-kw-wrong' : '';
          return (
            <button key={c} type="button" className={`lx-kw-choice${mark}`} aria-pressed={picked === c} onClick={() => pick(c)}>
              {picked !== null && c === r.target ? `✓ ${c}` : picked === c ? `✗ ${c}` : c}
            </button>
          );
        })}
      </div>
      {selectedKw.length > 0 && <p className="lx-note-line">{`Seçtiklerin: ${selectedKw.join(', ')}`}</p>}
      <div className="lx-kw-footer">
        <span>{`${round + 1}/${rounds.length} · Seçimden sonra yeni üçlü otomatik açılır`}</span>
        <button type="button" className="lx-button lx-button-quiet" onClick={onBack}>← Geri</button>
        <span className="lx-note-line">Onuncu seçimden sonra Hazırım ekranı açılır</span>
      </div>
    </section>
  );
}

export function RetellPhase({ onDone, clock }: { onDone: (text: string, words: number) => void; clock?: FrameClock }) {
  const [value, setValue] = useState('');
  const [shownMs, setShownMs] = useState(0);
  useEffect(() => {
    // The clock beside the counter moves in half-second steps from the moment the screen opens.
    let bucket = 0;
    const run = startFrameRun({
      durationMs: Number.POSITIVE_INFINITY, clock,
      onFrame: (elapsed) => {
        const b = Math.floor(elapsed / 500);
        if (b !== bucket) { bucket = b; setShownMs(b * 500); }
      },
    });
    return () => run.stop();
  }, [clock]);
  const words = countWords(value);
  return (
    <section className="lx-reading-card lx-loop-card" aria-labelledby="lx-retell-title">
      <h2 id="lx-retell-title">🔒 Metin kapalı — ne hatırladığını kendi cümlelerinle yaz!</h2>
      <label className="lx-field-label" htmlFor="lx-retell">Ne hatırlıyorsun?</label>
      <textarea id="lx-retell" className="lx-loop-text" rows={7} value={value} onChange={(e) => setValue(e.target.value)}
        placeholder="Metni okudun, şimdi kapandı. Ana fikir ne? Hangi bilgiler aklında kaldı? Kendi cümlelerinle anlat..." />
      <p className="lx-note-line" aria-live="polite">{`${words} kelime · ${clockText(shownMs)}`}</p>
      <div className="lx-actions">
        <button type="button" className="lx-button" aria-disabled={words < RETELL_MIN_WORDS}
          onClick={() => { if (words >= RETELL_MIN_WORDS) onDone(value.trim(), words); }}>{retellButtonLabel(words)}</button>
      </div>
    </section>
  );
}

/** Matches of the student's picks against the text's first ten keywords. */
export function keywordComparison(text: LoopText, selected: readonly string[]) {
  const system = extractKeywords(text, KEYWORD_ROUND_COUNT);
  const picked = new Set(selected);
  return {
    system,
    matches: selected.filter((w, i) => system.includes(w) && selected.indexOf(w) === i).length,
    picks: selected.map((w) => ({ word: w, hit: system.includes(w) })),
    found: system.map((w) => ({ word: w, hit: picked.has(w) })),
  };
}

export function CompletionPhase({ text, wpm, loop, onSave, extra }: {
  text: LoopText; wpm: number; loop: LoopState; onSave: (pct: number | null) => void; extra?: ReactNode;
}) {
  const showSpeed = isProgrammeMode() && !homeworkActive();
  const cmp = keywordComparison(text, loop.selectedKw);
  const questions = Array.isArray(text.questions) ? text.questions : [];
  const [saved, setSaved] = useState(false);
  return (
    <div className="lx-reading-column lx-loop-complete">
      <section className="lx-reading-card lx-loop-card" aria-label="Eğitimci özeti">
        {showSpeed && <p className="lx-loop-speed"><strong>{`${wpm} KDK`}</strong></p>}
        {extra}
        {loop.prediction.trim() !== '' && (
          <div className="lx-loop-block"><h3>🔮 Tahminin</h3><p>{loop.prediction}</p></div>
        )}
        {loop.selectedKw.length > 0 && (
          <div className="lx-loop-block">
            <h3>{`🔑 Anahtar Kelime · ${cmp.matches}/${cmp.system.length} eşleşme`}</h3>
            <div className="lx-kw-columns">
              <div><h4>Senin seçimin</h4><ul>{cmp.picks.map((p, i) => <li key={i}>{`${p.hit ? '✓' : '○'} ${p.word}`}</li>)}</ul></div>
              <div><h4>Metindeki anahtar kelimeler</h4><ul>{cmp.found.map((f) => <li key={f.word}>{`${f.hit ? '✓' : '→'} ${f.word}`}</li>)}</ul></div>
            </div>
          </div>
        )}
        {loop.retell.trim() !== '' && (
          <div className="lx-loop-block">
            <h3>{`💬 Yeniden Anlatma · ${loop.retellWords} kelime`}</h3>
            <p className="lx-loop-retell">{loop.retell}</p>
            <p><strong>🎓 Eğitimci kontrol:</strong></p>
            <ul className="lx-teacher-check">
              {['Ana fikri yakalamış mı?', 'Önemli detaylar var mı?', 'Mantık akışı doğru mu?', 'Kendi cümleleriyle mi anlattı?'].map((c) => <li key={c}>{`□ ${c}`}</li>)}
            </ul>
          </div>
        )}
      </section>
      {questions.length > 0 ? (
        <>
          <h2 className="lx-loop-quiz-title">📋 Anlama Soruları</h2>
          <Quiz questions={questions as never} onComplete={(_c, _t, pct) => onSave(pct)} />
        </>
      ) : (
        <div className="lx-actions">
          <button type="button" className="lx-button" disabled={saved} onClick={() => { setSaved(true); onSave(null); }}>
            {saved ? 'Kaydedildi' : 'Kaydet ve bitir'}
          </button>
        </div>
      )}
    </div>
  );
}

/**
 * Hands a finished record to the shell; outside the programme the exercise then goes home.
 * On the programme route the shell's intake raises the step-done flag when the record
 * completes the step. Raising it here as well would count as a second result: the
 * continue control would move on twice and skip the next step.
 */
export function saveAndMoveOn(record: ModuleSession, addSession: (r: ModuleSession) => void, setMod: ((key: string) => void) | undefined): void {
  addSession(record);
  if (!isProgrammeMode()) setMod?.('home');
}

/**
 * The early end of a reading. Marked as the finish action (`enter`), Enter presses it in a
 * reading phase and a quiet surface hides it; unmarked it stays visible under the text.
 */
export function FinishButton({ onClick, label = 'Okumayı bitir', enter = false }: { onClick: () => void; label?: string; enter?: boolean }) {
  const mark = enter ? { [LX_MARK.enterFinish]: '' } : {};
  return (
    <div className="lx-stop-row lx-guided-stop">
      <button type="button" className="lx-button lx-button-quiet" {...mark} onClick={onClick}>{label}</button>
    </div>
  );
}

export type LoopPhase = 'predict' | 'keyword' | 'retell' | 'complete';

/** Loop state of one text: a change of text clears prediction, picks and retelling. */
export function useComprehensionLoop(text: LoopText | undefined, random: () => number) {
  const [loop, setLoop] = useState<LoopState>(EMPTY_LOOP);
  const title = text?.title ?? '';
  useEffect(() => { setLoop(EMPTY_LOOP); }, [title]);
  const rounds = useKeywordRounds(text, random);
  return { loop, setLoop, rounds };
}

/** The loop's four screens around the exercise's own run; null in the other phases. */
export function LoopScreens({ phase, setPhase, text, loop, setLoop, rounds, onReady, wpm, onSave, clock, extra }: {
  phase: string; setPhase: (p: LoopPhase) => void; text: LoopText; loop: LoopState; setLoop: (f: (l: LoopState) => LoopState) => void;
  rounds: readonly KeywordRound[]; onReady: () => void; wpm: number; onSave: (pct: number | null) => void; clock?: FrameClock;
  extra?: ReactNode;
}) {
  if (phase === 'predict') {
    return <PredictPhase text={text} prediction={loop.prediction} setPrediction={(v) => setLoop((l) => ({ ...l, prediction: v }))}
      onNext={() => setPhase('keyword')} />;
  }
  if (phase === 'keyword') {
    return <KeywordPhase rounds={rounds} selectedKw={loop.selectedKw} clock={clock}
      onPick={(w) => setLoop((l) => ({ ...l, selectedKw: [...l.selectedKw, w] }))}
      onBack={() => { setLoop((l) => ({ ...l, selectedKw: [] })); setPhase('predict'); }} onReady={onReady} />;
  }
  if (phase === 'retell') {
    return <RetellPhase clock={clock} onDone={(t, n) => { setLoop((l) => ({ ...l, retell: t, retellWords: n })); setPhase('complete'); }} />;
  }
  if (phase === 'complete') return <CompletionPhase text={text} wpm={wpm} loop={loop} onSave={onSave} extra={extra} />;
  return null;
}
