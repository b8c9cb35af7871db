// The comprehension quiz at the end of a reading, and the speed result card.
import { useEffect, useRef, useState } from 'react';
import { sessionStore, storedSessionCount, writeJSON } from '../../store';
import type { Question } from '../../content';
import { levelOf, readingProgram, type QuizAnswer } from './programLinks';
import { QUESTION_STATS_KEY, comprehensionPercent, countCorrect, reportedStored, restoreDraft, saveDraft, scoreTone, validAnswer } from './quizRules';
import { isProgrammeMode } from './route';
import { homeworkActive } from './homework';

interface QuestionListProps {
  questions: readonly Question[];
  answers: readonly QuizAnswer[];
  onAnswer?: (index: number, value: number | boolean) => void;
  /** After submission: answers are locked and the right ones marked. */
  reveal: boolean;
}

export function QuestionList({ questions, answers, onAnswer, reveal }: QuestionListProps) {
  return (
    <ol className="lx-questions">
      {questions.map((q, i) => {
        const chosen = answers[i];
        // The true/false buttons carry their own glyph until the answers are revealed; then the
        // glyph says right or wrong, so it is not shown twice ("✓ ✓ Doğru", "✗ ✓ Doğru").
        const options: Array<{ value: number | boolean; label: string }> = q.type === 'tf'
          ? [{ value: true, label: reveal ? 'Doğru' : '✓ Doğru' }, { value: false, label: reveal ? 'Yanlış' : '✗ Yanlış' }]
          : (q.opts ?? []).map((label, value) => ({ value, label }));
        return (
          <li key={i} className="lx-question">
            <p className="lx-question-text" id={`lx-q-${i}`}>{`${i + 1}. ${q.q}`}</p>
            <div className="lx-options" role="group" aria-labelledby={`lx-q-${i}`}>
              {options.map((o) => {
                const isChosen = chosen === o.value;
                const right = reveal && o.value === q.a;
                const wrong = reveal && isChosen && o.value !== q.a;
                const cls = ['lx-option', isChosen ? 'lx-option-chosen' : '', right ? 'lx-option-right' : '', wrong ? 'lx-option-wrong' : ''].filter(Boolean).join(' ');
                return (
                  <button key={String(o.value)} type="button" className={cls} aria-pressed={isChosen} disabled={reveal}
                    onClick={() => onAnswer?.(i, o.value)}>
                    {`${right ? '✓ ' : wrong ? '✗ ' : ''}${o.label}`}
                  </button>
                );
              })}
            </div>
          </li>
        );
      })}
    </ol>
  );
}

export interface QuizProps {
  questions: readonly Question[];
  /**
   * Hands the result over. Answer true or false (or a promise of it) to say whether the
   * record was stored; a callback that answers nothing counts as stored only when the
   * shell stored a record while it ran.
   */
  onComplete?: (correct: number, total: number, pct: number) => unknown;
  draftKey?: string;
}

export const NOT_SAVED_NOTE = 'Sonucun kaydedilmedi. Yeniden deneyebilirsin.';

export function Quiz({ questions, onComplete, draftKey }: QuizProps) {
  const [answers, setAnswers] = useState<QuizAnswer[]>(() => (draftKey ? restoreDraft(draftKey, questions) : questions.map(() => undefined)));
  const [submitted, setSubmitted] = useState(false);
  const [saving, setSaving] = useState<'idle' | 'busy' | 'done' | 'closed'>('idle');
  const [notSaved, setNotSaved] = useState(false);
  const busy = useRef(false);
  const scoreRef = useRef<HTMLDivElement>(null);
  const total = questions.length;
  const answered = questions.filter((q, i) => validAnswer(q, answers[i])).length;
  const correct = countCorrect(questions, answers);
  const pct = comprehensionPercent(correct, total);

  const answer = (i: number, value: number | boolean) => {
    if (submitted) return;
    setAnswers((cur) => {
      const next = cur.slice();
      next[i] = value;
      if (draftKey) saveDraft(draftKey, questions, next);
      return next;
    });
  };

  const save = async () => {
    if (busy.current || saving === 'done' || saving === 'closed') return;
    // Without a callback nothing is saved, so no tally may wait for a record.
    if (!onComplete) { setSaving('closed'); return; }
    busy.current = true;
    setSaving('busy');
    setNotSaved(false);
    const before = storedSessionCount();
    try {
      writeJSON(QUESTION_STATS_KEY, readingProgram.buildQuestionSkillStats(questions, answers), sessionStore);
    } catch { /* the tally is a bonus; the result itself must still be saved */ }
    let stored = false;
    try {
      stored = reportedStored(await onComplete(correct, total, pct), before);
    } catch {
      stored = false;
    } finally {
      // The shell took the tally into the record it stored; anything left belongs to no session.
      sessionStore.remove(QUESTION_STATS_KEY);
    }
    if (stored) {
      setSaving('done');
      return;
    }
    busy.current = false;
    setSaving('idle');
    setNotSaved(true);
  };

  // The score comes after the questions: bring it into view once the answers are sent.
  useEffect(() => {
    if (!submitted) return;
    const el = scoreRef.current;
    try { el?.scrollIntoView({ block: 'center', behavior: 'smooth' }); } catch { /* not every environment scrolls */ }
    el?.focus({ preventScroll: true });
  }, [submitted]);

  const tone = Number.isFinite(pct) ? scoreTone(pct) : 'low';
  return (
    <section className="lx-quiz" aria-labelledby="lx-quiz-title">
      <h2 id="lx-quiz-title">📝 Anlama Soruları</h2>
      {total === 0 && <p className="lx-note-line">Bu metnin anlama soruları yok; bu çalışma kaydedilmez.</p>}
      <QuestionList questions={questions} answers={answers} onAnswer={answer} reveal={submitted} />
      {submitted && (
        <div ref={scoreRef} className={`lx-score lx-score-${tone}`} role="status" tabIndex={-1}>
          <strong>{`${correct}/${total}`}</strong>
          <span>{Number.isFinite(pct) ? `%${pct} doğru` : ''}</span>
        </div>
      )}
      <div className="lx-submit-bar">
        {!submitted ? (
          <>
            <span>{`${answered}/${total} yanıt verildi`}</span>
            <button type="button" className="lx-button" disabled={answered < total} onClick={() => setSubmitted(true)}>✓ Gönder</button>
          </>
        ) : (
          <>
            {notSaved && total > 0 && <span className="lx-error" role="alert">{NOT_SAVED_NOTE}</span>}
            <button type="button" className="lx-button" disabled={saving !== 'idle'} onClick={() => { void save(); }}>
              {saving === 'done' ? 'Kaydedildi' : onComplete ? 'Kaydet ve bitir' : 'Kapat'}
            </button>
          </>
        )}
      </div>
    </section>
  );
}

export function WpmResult({ wpm, onSave }: { wpm: number; onSave?: (wpm: number) => unknown }) {
  const [saved, setSaved] = useState(false);
  const once = useRef(false);
  const showSpeed = isProgrammeMode() && !homeworkActive();
  const level = levelOf(wpm);
  useEffect(() => { once.current = false; setSaved(false); }, [wpm]);
  return (
    <section className="lx-result-card" aria-label="Sonuç">
      <h2>Çalışmayı tamamladın</h2>
      {showSpeed && (
        <div className="lx-result-speed">
          <strong className="lx-result-wpm">{wpm}</strong>
          <span>kelime / dakika (KDK)</span>
          <span className="lx-level-badge" style={{ borderColor: level.color }}>{`${level.label} Seviye`}</span>
        </div>
      )}
      {onSave && (
        <button type="button" className="lx-button" disabled={saved} onClick={() => {
          if (once.current) return;
          once.current = true;
          setSaved(true);
          onSave(wpm);
        }}>{saved ? '✓ Kaydedildi' : 'Çalışmayı Tamamla'}</button>
      )}
    </section>
  );
}
