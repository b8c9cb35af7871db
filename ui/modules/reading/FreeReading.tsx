// The free speed test screen: the programme's reading pulse and weekly validation, the
// transfer step, and self-chosen reading. A protected measurement keeps its attempt in
// the ledger, so leaving or closing the window can never hand a second try at a text.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { LX_MARK, useActivityPhase } from '../../shell/activity';
import { persistentStore, sessionStore, turkishShortDate, type ModuleSession } from '../../store';
import type { ListedText, ReadingText } from '../../content';
import { EndWayOn, LXIntroGuide, TextPicker, lockedTextPosition } from './controls';
import { Quiz } from './Quiz';
import { readingWpm, secondsOf, textWordCount } from './pacing';
import { ROUTE, assessmentRole, isProgrammeMode, isTextLocked, routeTextIndex, wrapIndex } from './route';
import { levelOf, readingProgram, recordExposure } from './programLinks';
import { moduleTexts, paragraphs, sessionGrade } from './texts';
import { SHORT_READING_MS } from './measureRules';
import type { ReadingModuleProps } from './BlockReading';
import {
  INTEGRITY_VERSION, INTERRUPTED_REASON, LEFT_REASON, NAVIGATION_BLOCKED_EVENT, attemptBusy, beginAttempt, clearAttempt,
  NO_QUESTIONS_REASON, discardReading, draftKeyOf, finishReadingPhase, hasQuestions, ledgerKey, readLedger, voidAttempt, voidedSession, windowFlow,
  type Ledger, type MeasurementFlow,
} from './ledger';
import { CLEAN_MEASUREMENT_EXIT_EVENT } from '../../shell/peers';
import { LXActionButton } from './ActionButton';

export const MSG = {
  short: '20 saniyeden kısa okuma güvenilir ölçüm sayılmaz. Metni okumaya devam et.',
  startFailed: 'Ölçüm güvenli biçimde başlatılamadı. Cihazın depolamasını kontrol ettir.',
  finishFailed: 'Ölçüm kaydedilemedi. Cihazın depolamasını kontrol ettir.',
  interrupted: 'Önceki okuma yarıda kaldı. Bu ölçümde farklı bir metin kullanacağız.',
  ledgerFailed: 'Ölçüm kaydı korunamadı. Bu cihazın depolamasını kontrol ettir.',
  exitFailed: 'Ölçüm kaydı korunamadı. Çıkmadan önce öğretmenine bildir.',
  noneLeft: 'Bu ölçüm için okunmamış metin kalmadı. Öğretmenine bildir.',
  blocked: 'Ölçüm devam ediyor. Metni bitirip sorularını yanıtladıktan sonra devam edebilirsin.',
  allDone: 'Bu seviyedeki bütün metinleri tamamladın. Yeni metin eklendiğinde burada görünecek.',
  noQuestions: 'Bu metnin anlama soruları olmadığı için okuman ölçüm sayılmadı. Başka bir metinle yeniden ölçelim.',
} as const;

type Variant = 'transfer' | 'test' | 'self';

const VARIANTS: Record<Variant, { module: string; heading: string; note: string }> = {
  transfer: { module: 'Doğal Metne Aktarım', heading: '📖 Bağımsız Okuma', note: 'Hız yardımı yok: tekniği normal metne aktar ve anlamayı koru' },
  test: { module: 'Serbest Test', heading: '⏱️ Serbest Hız Testi', note: '📏 Günlük programın seçtiği metin' },
  self: { module: 'Serbest Etkinlik', heading: '📖 Serbest Etkinlik', note: 'Çalışmaya açık metinlerden birini seç' },
};

interface Reading { snapshot: ReadingText; startedAt: number; attemptId: string | null }

function fullCopy(text: ReadingText): ReadingText {
  try { return structuredClone(text); } catch { return JSON.parse(JSON.stringify(text)) as ReadingText; }
}

export function FreeReading({ setMod, grade, addSession, customTexts, student, sd, transferMode }: ReadingModuleProps & { transferMode?: boolean }) {
  const programme = isProgrammeMode();
  const variant: Variant = transferMode ? 'transfer' : programme && isTextLocked() ? 'test' : 'self';
  const info = VARIANTS[variant];
  const isProtected = !transferMode && programme && assessmentRole() !== null;
  const studentId = student ? String(student.id) : '';
  const flow = useMemo<MeasurementFlow | null>(() => (isProtected ? windowFlow() : null), [isProtected]);
  const key = useMemo(() => ledgerKey(studentId, readingProgram.selectedDay(student), sessionStore.get(ROUTE.stepId)), [studentId, student]);

  const texts = useMemo(() => {
    const all = moduleTexts(grade, customTexts, student, sd);
    if (variant !== 'self' || sessionStore.get(ROUTE.freeActivity) !== '1') return all;
    let planned: string[] = [];
    try { planned = readingProgram.plannedTitles(student, sd); } catch { planned = []; }
    return all.filter((t) => !planned.includes(t.title));
    // The list is taken once per opening of the screen.
  }, []);

  const [index, setIndex] = useState<number | null>(() => (isTextLocked() ? routeTextIndex() : texts.length > 0 ? 0 : null));
  const [override, setOverride] = useState<number | null>(null);
  const [phase, setPhase] = useState<'ready' | 'reading' | 'quiz' | 'done'>('ready');
  const [reading, setReading] = useState<Reading | null>(null);
  const [elapsed, setElapsed] = useState(0);
  const [message, setMessage] = useState<string | null>(null);
  const [noneLeft, setNoneLeft] = useState(false);
  const [noFlow, setNoFlow] = useState(false);
  const [result, setResult] = useState<{ wpm: number; pct: number } | null>(null);
  const ledgerRef = useRef<Ledger | null>(null);
  const saved = useRef(false);
  const phaseRef = useRef(phase);
  phaseRef.current = phase;
  useActivityPhase(phase);

  const setActive = useCallback((p: string | null) => {
    if (!flow) return;
    try { flow.setActive(p ? { studentId, phase: p } : null); } catch { /* the shell then simply does not block */ }
  }, [flow, studentId]);

  // Replacement for a text already used in this measurement.
  const chooseReplacement = useCallback((ledger: Ledger) => {
    const at = lockedTextPosition(texts.length, null) ?? 0;
    if (!texts[at] || !ledger.usedTitles.includes(texts[at].title)) return;
    const excluded = texts.map((t, i) => (ledger.usedTitles.includes(t.title) ? i : -1)).filter((i) => i >= 0);
    let next = -1;
    try { next = readingProgram.smartDecisionTextIndex(student, sd, at + 1, excluded); } catch { next = -1; }
    const pos = next >= 0 ? wrapIndex(next, texts.length) : -1;
    if (pos < 0 || !texts[pos] || ledger.usedTitles.includes(texts[pos].title)) { setNoneLeft(true); return; }
    setOverride(pos);
    setIndex(pos);
  }, [texts, student, sd]);

  // A text without questions can never finish its quiz: the attempt is voided with an
  // invalid session (the step stays open) and another text is offered.
  const voidWithoutQuestions = (ledger: Ledger): Ledger | null => {
    const a = ledger.active;
    if (!flow || !a) return null;
    const r = voidAttempt(flow, key, ledger, new Date());
    if (!r.ok) { setMessage(MSG.ledgerFailed); return null; }
    persistentStore.remove(draftKeyOf(key, a.id));
    addSession(voidedSession(a, NO_QUESTIONS_REASON, sessionGrade(a.snapshot as ListedText, grade), Date.now()));
    setActive(null);
    setMessage(MSG.noQuestions);
    return r.ledger;
  };

  // Opening a protected measurement: settle whatever the ledger says happened before.
  useEffect(() => {
    if (!isProtected) return undefined;
    if (!flow) { setMessage(MSG.ledgerFailed); setNoFlow(true); return undefined; }
    let ledger = readLedger(flow, key);
    const a = ledger.active;
    if (a?.phase === 'quiz' && (sd?.sessions ?? []).some((s) => s.measurementAttemptId === a.id)) {
      // Saved already, only the clean-up was lost.
      ledger = clearAttempt(flow, key, ledger);
    } else if (a?.phase === 'quiz' && !hasQuestions(a.snapshot)) {
      const voided = voidWithoutQuestions(ledger);
      if (!voided) { ledgerRef.current = ledger; return undefined; }
      ledger = voided;
    } else if (a?.phase === 'quiz') {
      ledgerRef.current = ledger;
      setReading({ snapshot: a.snapshot, startedAt: a.startedAt, attemptId: a.id });
      setElapsed(a.elapsed ?? 0);
      setPhase('quiz');
      setActive('quiz');
      return undefined;
    } else if (a?.phase === 'reading') {
      const r = discardReading(flow, key, ledger, new Date());
      if (!r.ok) { ledgerRef.current = ledger; setMessage(MSG.ledgerFailed); return undefined; }
      ledger = r.ledger;
      addSession(voidedSession(a, INTERRUPTED_REASON, sessionGrade(a.snapshot as ListedText, grade), Date.now()));
      setMessage(MSG.interrupted);
    }
    ledgerRef.current = ledger;
    chooseReplacement(ledger);
    return undefined;
    // Runs once per opening.
  }, []);

  // Leaving the screen never leaves the shell blocked; the ledger keeps the attempt.
  useEffect(() => () => setActive(null), [setActive]);

  const text: ListedText | undefined = index !== null ? texts[wrapIndex(index, texts.length)] : undefined;

  const start = () => {
    if (!text || phaseRef.current !== 'ready' || noneLeft || noFlow) return;
    const snapshot = fullCopy(text);
    const startedAt = performance.now();
    let attemptId: string | null = null;
    if (isProtected) {
      if (!flow) return;
      const ledger = readLedger(flow, key);
      if (attemptBusy(ledger) || ledger.usedTitles.includes(snapshot.title)) return;
      const r = beginAttempt(flow, key, ledger, snapshot, Date.now());
      if (!r.ok) { setMessage(MSG.startFailed); return; }
      ledgerRef.current = r.ledger;
      attemptId = r.ledger.active!.id;
      setActive('reading');
    }
    recordExposure(snapshot, sessionGrade(text, grade));
    setMessage(null);
    saved.current = false;
    setReading({ snapshot, startedAt, attemptId });
    setPhase('reading');
  };

  const finish = () => {
    if (!reading || phaseRef.current !== 'reading') return;
    const ms = performance.now() - reading.startedAt;
    if (ms < SHORT_READING_MS) { setMessage(MSG.short); return; }
    if (isProtected && flow && ledgerRef.current && !hasQuestions(reading.snapshot)) {
      const voided = voidWithoutQuestions(ledgerRef.current);
      if (!voided) return;
      ledgerRef.current = voided;
      setReading(null);
      setPhase('ready');
      chooseReplacement(voided);
      return;
    }
    if (isProtected && flow && ledgerRef.current) {
      const r = finishReadingPhase(flow, key, ledgerRef.current, ms);
      if (!r.ok) { setMessage(MSG.finishFailed); return; }
      ledgerRef.current = r.ledger;
      setActive('quiz');
    }
    setMessage(null);
    setElapsed(ms);
    setPhase('quiz');
  };

  /** The quiz's callback: true when the record was stored. */
  const complete = (_c: number, _t: number, pct: number): boolean => {
    if (!reading) return false;
    const words = textWordCount(reading.snapshot);
    const wpm = readingWpm(words, elapsed);
    let stored = saved.current;
    if (!saved.current && Number.isFinite(pct)) {
      const now = Date.now();
      const record: ModuleSession = {
        id: now, date: turkishShortDate(now), wpm, module: info.module, grade: sessionGrade(reading.snapshot as ListedText, grade),
        title: reading.snapshot.title, comp: pct, comprehension: pct, seconds: secondsOf(elapsed), wordCount: words,
        color: levelOf(wpm).color, transferMode: variant === 'transfer', trainingOnly: variant !== 'test', selfDirected: variant === 'self',
      };
      if (isProtected && reading.attemptId) {
        record.measurementAttemptId = reading.attemptId;
        record.measurementIntegrityVersion = INTEGRITY_VERSION;
        record.measurementRestartCount = ledgerRef.current?.discarded.length ?? 0;
      }
      stored = addSession(record) !== false;
      // Not stored (the shell refused it): the attempt and its answers stay, the student can retry.
      if (!stored) return false;
      saved.current = true;
      if (isProtected && flow && ledgerRef.current) {
        ledgerRef.current = clearAttempt(flow, key, ledgerRef.current);
        // The quiz keeps its draft in the persistent store.
        if (reading.attemptId) persistentStore.remove(draftKeyOf(key, reading.attemptId));
        setActive(null);
      }
    }
    setResult({ wpm, pct });
    setPhase('done');
    return stored;
  };

  // The exit question's "Ölçümden çık", and navigation the shell refused.
  const latest = useRef({ reading, phase, grade });
  latest.current = { reading, phase, grade };
  useEffect(() => {
    if (!isProtected) return undefined;
    const onExit = () => {
      const cur = latest.current;
      if (!flow) return;
      if (cur.phase === 'reading') {
        const ledger = ledgerRef.current ?? readLedger(flow, key);
        const attempt = ledger.active;
        const r = discardReading(flow, key, ledger, new Date());
        if (!r.ok || !attempt) { setMessage(MSG.exitFailed); return; }
        ledgerRef.current = r.ledger;
        addSession(voidedSession(attempt, LEFT_REASON, sessionGrade(attempt.snapshot as ListedText, cur.grade), Date.now()));
      } else if (cur.phase !== 'quiz') {
        return;
      }
      setActive(null);
      setMod('daily');
    };
    const onBlocked = () => setMessage(MSG.blocked);
    window.addEventListener(CLEAN_MEASUREMENT_EXIT_EVENT, onExit);
    window.addEventListener(NAVIGATION_BLOCKED_EVENT, onBlocked);
    return () => {
      window.removeEventListener(CLEAN_MEASUREMENT_EXIT_EVENT, onExit);
      window.removeEventListener(NAVIGATION_BLOCKED_EVENT, onBlocked);
    };
  }, [isProtected, flow, key, addSession, setActive, setMod]);

  const note = message && <p className={message === MSG.interrupted ? 'lx-notice' : 'lx-error'} role="alert">{message}</p>;

  if (phase === 'reading' && reading) {
    return (
      <section className="lx-reading-surface" data-lx-band={sessionGrade(reading.snapshot as ListedText, grade)} aria-label={reading.snapshot.title}>
        <h2 className="lx-reading-title">{reading.snapshot.title}</h2>
        <div className="lx-reading-text">{paragraphs(reading.snapshot).map((p, i) => <p key={i}>{p}</p>)}</div>
        <p className="lx-hint">Okuma bitince Enter tuşuna bas.</p>
        {note}
        <button type="button" className="lx-button" {...{ [LX_MARK.enterFinish]: '' }} onClick={finish}>Okumayı bitir</button>
      </section>
    );
  }

  if (phase === 'quiz' && reading) {
    return (
      <div className="lx-reading-column">
        <p className="lx-notice">Okuma tamamlandı. Şimdi metni yeniden görmeden anlama sorularını yanıtla.</p>
        {note}
        <Quiz questions={reading.snapshot.questions ?? []} onComplete={complete}
          draftKey={isProtected && reading.attemptId ? draftKeyOf(key, reading.attemptId) : undefined} />
      </div>
    );
  }

  if (phase === 'done' && result) {
    // The speed is shown whenever the programme chose the text (the speed test and the transfer step).
    const locked = programme && isTextLocked();
    return (
      <section className="lx-reading-card lx-end-card" aria-labelledby="lx-free-end">
        <h2 id="lx-free-end">{locked ? 'Okuma Tamamlandı' : 'Çalışmayı Tamamladın'}</h2>
        <div className="lx-figures">
          {locked && <span><strong>{result.wpm}</strong> KDK</span>}
          <span><strong>{Number.isFinite(result.pct) ? `%${result.pct}` : '—'}</strong> ANLAMA</span>
        </div>
        {!Number.isFinite(result.pct) && <p className="lx-note-line">Bu metnin anlama soruları olmadığı için çalışma kaydedilmedi.</p>}
        <EndWayOn setMod={setMod} />
      </section>
    );
  }

  if (texts.length === 0) {
    return <section className="lx-reading-card"><p>{MSG.allDone}</p></section>;
  }

  return (
    <section className="lx-reading-card" aria-labelledby="lx-free-title">
      <LXIntroGuide firstStep="Metni doğal hızında oku." />
      <h2 id="lx-free-title" {...{ [LX_MARK.activityHeading]: '' }}>{info.heading}</h2>
      <p className="lx-note-badge" {...{ [LX_MARK.note]: '' }}>{info.note}</p>
      <TextPicker texts={texts} index={index} setIndex={setIndex} lockOverride={override} />
      {text && <h3 className="lx-text-heading">{text.title}</h3>}
      <p className="lx-hint">Başladığında metin tam ekran açılır. Okuma bitince Enter tuşuna bas.</p>
      {noneLeft && <p className="lx-error" role="alert">{MSG.noneLeft}</p>}
      {note}
      <div className="lx-actions">
        <LXActionButton label="Başla" disabled={!text || noneLeft || noFlow} onClick={start} />
      </div>
    </section>
  );
}
