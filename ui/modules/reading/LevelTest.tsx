// The level test: a natural, timed reading of one text, its questions without the text,
// and the level with a road map.
import { useEffect, useMemo, useRef, useState } from 'react';
import { LX_MARK, useActivityPhase } from '../../shell/activity';
import { turkishShortDate, type ModuleSession, type StudentData, type StudentRecord } from '../../store';
import { getTexts, type ListedText } from '../../content';
import { QuestionList } from './Quiz';
import { YearButtons } from './controls';
import { clockText, readingWpm, secondsOf, textWordCount } from './pacing';
import { comprehensionPercent, countCorrect, saveWithTally, validAnswer } from './quizRules';
import { ROAD_MAPS, bandOfYear, levelTestRefused, presetYear } from './measureRules';
import { levelOf, readingProgram, type QuizAnswer } from './programLinks';
import { paragraphs } from './texts';

export interface LevelTestProps {
  setMod: (key: string) => void;
  grade: string;
  addSession: (record: ModuleSession) => boolean | void;
  setStudentLevel: (level: string | null) => void;
  student: StudentRecord | null;
  sd: StudentData;
  onUpdateStudent: (record: StudentRecord) => void;
}

export const SHORT_TEST_MESSAGE = '20 saniyeden kısa okuma güvenilir ölçüm sayılmaz. Testi yeniden uygula.';

/** The text of the level test for a band. */
export function levelTestText(student: StudentRecord | null, sd: StudentData | null, band: string): { text: ListedText | null; index: number } {
  const list = getTexts(band, []);
  if (list.length === 0) return { text: getTexts('4-5', [])[0] ?? null, index: 0 };
  let at = 0;
  try { at = readingProgram.smartAssessmentTextIndex(student, sd, band); } catch { at = 0; }
  return list[at] ? { text: list[at], index: at } : { text: list[0], index: 0 };
}

export function useReadingClock(running: boolean, startedAt: number | null): number {
  const [now, setNow] = useState(() => performance.now());
  useEffect(() => {
    if (!running) return undefined;
    setNow(performance.now());
    const h = setInterval(() => setNow(performance.now()), 200);
    return () => clearInterval(h);
  }, [running]);
  return running && startedAt !== null ? Math.max(0, now - startedAt) : 0;
}

export function LevelTest({ setMod, grade, addSession, setStudentLevel, student, sd, onUpdateStudent }: LevelTestProps) {
  const [year, setYear] = useState(() => presetYear(student, grade));
  const band = bandOfYear(year);
  const { text, index } = useMemo(() => levelTestText(student, sd, band), [student, sd, band]);
  const [phase, setPhase] = useState<'intro' | 'reading' | 'quiz' | 'result'>('intro');
  const [startedAt, setStartedAt] = useState<number | null>(null);
  const [elapsed, setElapsed] = useState(0);
  const [answers, setAnswers] = useState<QuizAnswer[]>([]);
  const [gapNote, setGapNote] = useState(false);
  const [refusal, setRefusal] = useState<string | null>(null);
  const saved = useRef(false);
  useActivityPhase(phase);
  const shownClock = useReadingClock(phase === 'reading', startedAt);

  const questions = text?.questions ?? [];
  const words = textWordCount(text);
  const speed = readingWpm(words, elapsed);
  const correct = countCorrect(questions, answers);
  const pct = comprehensionPercent(correct, questions.length);
  const level = levelOf(speed);

  const begin = () => {
    if (!text) return;
    saved.current = false;
    setAnswers(questions.map(() => undefined));
    setRefusal(null);
    setGapNote(false);
    setStartedAt(performance.now());
    setPhase('reading');
  };
  const finishReading = () => {
    if (startedAt === null) return;
    setElapsed(performance.now() - startedAt);
    setPhase('quiz');
  };
  const submit = () => {
    if (questions.some((q, i) => !validAnswer(q, answers[i]))) { setGapNote(true); return; }
    setPhase('result');
  };
  const save = () => {
    if (saved.current || !text) return;
    if (levelTestRefused(speed, elapsed)) { setRefusal(SHORT_TEST_MESSAGE); return; }
    saved.current = true;
    let baseline = true;
    try { baseline = readingProgram.getValidatedReadingSessions(sd?.sessions ?? []).length === 0; } catch { /* counts as first */ }
    const now = Date.now();
    // The per-category tally waits for the shell like the quiz's does, so the statistics count these questions too.
    saveWithTally(readingProgram.buildQuestionSkillStats(questions, answers), () => addSession({
      id: now, date: turkishShortDate(now), wpm: speed, module: 'Seviye Testi', baselineMeasurement: baseline,
      grade: band, gradeLevel: year, title: text.title, assessmentTextIndex: index, assessmentDifficultyBand: 'balanced',
      color: level.color, comp: Number.isFinite(pct) ? pct : null, seconds: secondsOf(elapsed), wordCount: words,
    }));
    setStudentLevel(level.key);
    if (student) onUpdateStudent({ ...student, grade: band, gradeLevel: year });
    setMod('daily');
  };

  if (!text) return <section className="lx-reading-card" role="alert"><p>Bu sınıf için ölçüm metni bulunamadı.</p></section>;

  if (phase === 'intro') {
    return (
      <section className="lx-reading-card" aria-labelledby="lx-assess-title">
        <YearButtons year={year} setYear={setYear}
          note="Seviye testi ve Günlük Program metinleri bu sınıf havuzundan seçilir. 8. sınıf seçilirse 8. sınıf metinleriyle program başlar." />
        <div {...{ [LX_MARK.intro]: '' }}>
          <h2 id="lx-assess-title">📋 Seviye Belirleme Testi</h2>
          <p>Mevcut okuma hızını ve anlama düzeyini ölçelim</p>
        </div>
        <p className="lx-hint">💡 Doğal hızında oku — ne çok hızlı ne çok yavaş.</p>
        <div className="lx-actions"><button type="button" className="lx-button" onClick={begin}>▶ Teste Başla</button></div>
      </section>
    );
  }

  if (phase === 'reading') {
    return (
      <section className="lx-reading-surface" data-lx-band={band} aria-labelledby="lx-assess-text">
        <header className="lx-reading-head">
          <h2 id="lx-assess-text">{text.title}</h2>
          <span className="lx-clock"><span>Süre</span> <strong>{clockText(shownClock)}</strong></span>
        </header>
        <div className="lx-reading-text">{paragraphs(text).map((p, i) => <p key={i}>{p}</p>)}</div>
        <p className="lx-hint">Okuman bitince Enter tuşuna bas.</p>
        <button type="button" className="lx-button" {...{ [LX_MARK.enterFinish]: '' }} onClick={finishReading}>✓ Okudum — Sorulara Geç</button>
      </section>
    );
  }

  if (phase === 'quiz') {
    const answered = questions.filter((q, i) => validAnswer(q, answers[i])).length;
    const all = answered === questions.length;
    return (
      <section className="lx-reading-card lx-wide" aria-labelledby="lx-assess-quiz">
        <h2 id="lx-assess-quiz">{text.title}</h2>
        <div className="lx-figures">
          <span>Süre <strong>{clockText(elapsed)}</strong></span>
          <span>Tahmini KDK <strong>{speed}</strong></span>
        </div>
        <QuestionList questions={questions} answers={answers} reveal={false}
          onAnswer={(i, v) => { setGapNote(false); setAnswers((cur) => { const n = cur.slice(); n[i] = v; return n; }); }} />
        {gapNote && <p className="lx-error" role="alert">Doğrulanmış ölçüm için bütün soruları cevapla.</p>}
        <div className="lx-submit-bar">
          <button type="button" className="lx-button" onClick={submit}>{all ? '✓ Sonuçları Gör' : `${answered}/${questions.length} yanıt`}</button>
        </div>
      </section>
    );
  }

  return (
    <section className="lx-reading-card lx-level-result" aria-labelledby="lx-assess-level" style={{ borderColor: level.color }}>
      <div className="lx-level-head">
        <span className="lx-level-icon" aria-hidden="true">{level.icon}</span>
        <h2 id="lx-assess-level">{`${level.label} Seviye`}</h2>
      </div>
      <div className="lx-figures">
        <span>Okuma Hızı <strong>{`${speed} KDK`}</strong></span>
        <span>Anlama <strong>{Number.isFinite(pct) ? `%${pct}` : '—'}</strong></span>
      </div>
      <p>{level.tip}</p>
      <h3>🗺️ Önerilen yol haritası:</h3>
      <ul className="lx-road-map">{(ROAD_MAPS[level.key] ?? []).map((item) => <li key={item}>{item}</li>)}</ul>
      {refusal && <p className="lx-error" role="alert">{refusal}</p>}
      <div className="lx-actions"><button type="button" className="lx-button" onClick={save}>💾 Sonucu Kaydet</button></div>
    </section>
  );
}
