// The daily programme screen: the day picker, the day's figures and decision, the step
// list with the one step that can be opened next, and the completion page with the
// day's closing card.
import { useEffect, useMemo, useRef, useState } from 'react';
import { getSessionKind, type SessionRecord, type StudentData, type StudentRecord } from '../store';
import { planFor, programWork } from './dailyCore';
import {
  MAIN_DAYS, MAX_DAY, isDayCompleted, smartGetSelectedDay, smartMarkProgramDayComplete, smartProgramAccess,
  smartRestoreSavedReadingSteps, smartSetSelectedDay, todayKey, type ProgramAccess,
} from './dailyProgress';
import { firstUndone, handOverCompletedDay, reportDayToHomework, smartOpenDailyStep } from './dailyRoute';
import { buildEvidence } from './closing';
import { LXDayClosing } from './DayClosing';
import type { DailyPlan, DailyStep } from './dailyTypes';
import './daily.css';

export type DayState = 'Tamamlandı' | 'Hazır' | 'Yarın açılır' | 'Sırayla açılır';

export function dayState(access: ProgramAccess, day: number): DayState {
  if (isDayCompleted(access, day)) return 'Tamamlandı';
  if (access.canOpen(day)) return 'Hazır';
  if (day === access.nextDay && access.highestCompleted < MAX_DAY && access.completedToday >= 2) return 'Yarın açılır';
  return 'Sırayla açılır';
}

const dayLabel = (day: number) => `${day}. Gün${day > MAIN_DAYS ? ' · Koruma' : ''}`;

interface PickerProps {
  access: ProgramAccess;
  selected: number;
  onPick: (day: number) => void;
}

export function DayPicker({ access, selected, onPick }: PickerProps) {
  const days = Array.from({ length: MAIN_DAYS }, (_, i) => i + 1);
  const next = selected + 1;
  let footerButton: { label: string; disabled: boolean; title?: string };
  if (selected >= MAX_DAY) footerButton = { label: `Son gün · ${MAX_DAY}`, disabled: true };
  else if (access.canOpen(next)) footerButton = { label: 'Sıradaki Gün →', disabled: false };
  else footerButton = { label: 'Sıradaki gün hazırlanıyor', disabled: true, title: 'Sıradaki gün henüz hazır değil' };
  return (
    <section className="lx-daypicker" aria-labelledby="lx-daypicker-title">
      <div className="lx-daypicker-head">
        <h2 id="lx-daypicker-title">Program günleri</h2>
        <span className="lx-daypicker-current">{dayLabel(selected)}</span>
      </div>
      <div className="lx-daypicker-grid">
        {days.map((d) => {
          const state = dayState(access, d);
          const description = `${d}. Gün · ${state}`;
          return (
            <button key={d} type="button" className="lx-day" data-day={d} data-state={state} data-selected={d === selected ? 'true' : 'false'}
              aria-label={description} title={description} aria-pressed={d === selected} disabled={!access.canOpen(d)} onClick={() => onPick(d)}>
              <span className="lx-day-number">{state === 'Tamamlandı' ? `✓ ${d}` : d}</span>
              <span className="lx-day-word">Gün</span>
            </button>
          );
        })}
      </div>
      <p className="lx-daypicker-legend"><span>1–10 Kontrol</span><span>11–20 Genişleme</span><span>21–30 Aktarma</span></p>
      {selected >= MAIN_DAYS && (
        <div className="lx-daypicker-footer">
          <span>{selected === MAIN_DAYS ? '30. günden sonra koruma programı' : `Koruma programı · ${selected}. gün`}</span>
          <button type="button" className="lx-button" disabled={footerButton.disabled} title={footerButton.title}
            aria-description={footerButton.title} onClick={() => onPick(next)}>{footerButton.label}</button>
        </div>
      )}
    </section>
  );
}

/**
 * The plan's reason without the decision's recommendation when it starts with it: the
 * decision box already shows that sentence.
 */
export function withoutRepeat(reason: unknown, shown: unknown): string {
  const r = typeof reason === 'string' ? reason.trim() : '';
  const s = typeof shown === 'string' ? shown.trim() : '';
  if (!s || !r.includes(s)) return r;
  return r.replace(s, '').replace(/\s{2,}/g, ' ').trim();
}

const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const orDash = (v: unknown) => (num(v) ?? '-');

function compTone(comp: number | null): 'low' | 'mid' | 'high' | 'none' {
  if (comp === null) return 'none';
  if (comp < 70) return 'low';
  if (comp < 80) return 'mid';
  return 'high';
}

function Figures({ plan, day }: { plan: DailyPlan; day: number }) {
  const comp = num(plan.comp);
  const eye = num(plan.eyeTrainingBpm) ?? num(plan.eyeWpm);
  const items: Array<[string, string, string?]> = [
    ['Gün', `${day}. Gün`],
    ['Günün Odağı', plan.dayEmphasis?.shortLabel || 'Karma'],
    ['Ana Referans Hız', `${orDash(plan.verifiedReadingWpm)} KDK`],
    ['Bugünkü Antrenman Temposu', `${orDash(plan.trainingReadingWpm)} KDK`],
    ['Göz Ritmi', eye !== null ? `${eye} /dk` : '-'],
    ['Göz Eşdeğeri', `${orDash(plan.eyeEquivalentWpm)} KDK*`],
    ['Anlama', comp !== null ? `%${comp}` : '-', compTone(comp)],
    ['Tahmini Süre', `${orDash(plan.estimatedMinutes)} dk`],
  ];
  return (
    <dl className="lx-daily-figures">
      {items.map(([label, value, tone]) => (
        <div key={label} className="lx-figure" data-tone={tone}>
          <dt>{label}</dt>
          <dd>{value}</dd>
        </div>
      ))}
    </dl>
  );
}

function DecisionBox({ plan }: { plan: DailyPlan }) {
  const a = plan.adaptive ?? {};
  const tone = a.status === 'meaning_lock' ? 'red' : a.speedUpAllowed ? 'green' : 'blue';
  const latestComp = num(a.latestComp) ?? num(plan.comp);
  const eye = num(plan.eyeTrainingBpm) ?? num(plan.eyeWpm);
  return (
    <section className="lx-decision" data-tone={tone} aria-labelledby="lx-decision-title">
      <h3 id="lx-decision-title">{`⚖️ Hız-Anlama Kararı: ${a.label ?? ''}`}</h3>
      <p className="lx-decision-line">
        {`Başlangıç: ${orDash(plan.baselineWpm)} KDK · Son güvenilir hız: ${orDash(a.latestWpm)} KDK · Son anlama: %${latestComp ?? '-'} · Çalışma hızı: ${orDash(plan.trainingReadingWpm)} KDK · Göz ritmi: ${eye ?? '-'}/dk`}
      </p>
      {a.recommendation && <p>{a.recommendation}</p>}
      <p className="lx-decision-note">* Göz eşdeğeri yalnız görsel tempo karşılaştırmasıdır; gerçek KDK değildir.</p>
    </section>
  );
}

interface StepListProps {
  steps: DailyStep[];
  done: ReadonlySet<string>;
  nextIndex: number;
  review: boolean;
  onOpen: (step: DailyStep, index: number) => void;
}

function StepList({ steps, done, nextIndex, review, onOpen }: StepListProps) {
  return (
    <ol className="lx-steps">
      {steps.map((s, i) => {
        const isDone = done.has(s.id);
        const isNext = i === nextIndex;
        // A finished day can be repeated step by step; otherwise only the next step opens.
        const openable = (isNext || (review && isDone)) && s.textUnavailable !== true;
        const mark = isDone ? '✓' : isNext ? 'Sıradaki' : 'Sırayla açılır';
        const body = (
          <>
            <span className="lx-step-icon" aria-hidden="true">{s.icon ?? '•'}</span>
            <span className="lx-step-text">
              <span className="lx-step-name">{`${i + 1}. ${s.name}`}</span>
              {s.desc && <span className="lx-step-desc">{s.desc}</span>}
            </span>
            <span className="lx-step-mark">{mark}</span>
          </>
        );
        return (
          <li key={s.id} className="lx-step" data-step={s.id} data-state={isDone ? 'done' : isNext ? 'next' : 'locked'}>
            {openable
              ? <button type="button" className="lx-step-body" onClick={() => onOpen(s, i)}>{body}</button>
              : <div className="lx-step-body" aria-disabled={!isDone}>{body}</div>}
          </li>
        );
      })}
    </ol>
  );
}

export interface DailyScreenProps {
  setMod: (key: string) => void;
  student: StudentRecord | null;
  sd: StudentData;
}

export function DailyScreen({ setMod, student, sd }: DailyScreenProps) {
  const sessions: SessionRecord[] = Array.isArray(sd?.sessions) ? sd.sessions : [];
  const [day, setDay] = useState(() => (student ? smartGetSelectedDay(student) : 1));
  const [review, setReview] = useState(false);
  const [, refresh] = useState(0);
  const topRef = useRef<HTMLDivElement>(null);

  const plan = useMemo(() => (student ? planFor(student, sd, day) : null), [student, sd, day]);
  const steps = plan?.steps ?? [];
  const done = useMemo(() => (student ? smartRestoreSavedReadingSteps(student, day, sessions) : new Set<string>()), [student, day, sessions]);
  const access = student ? smartProgramAccess(student) : null;
  const allDone = steps.length > 1 && steps.every((s) => done.has(s.id));

  // A day whose every step is done is completed once and handed on.
  const handed = useRef<string>('');
  useEffect(() => {
    if (!student || !allDone) return;
    const key = `${student.id}:${day}`;
    if (handed.current === key) return;
    handed.current = key;
    smartMarkProgramDayComplete(student, day);
    handOverCompletedDay(student, day, sessions, plan);
    // The continue control usually completes the day first; homework hears of any day
    // completed today, but not of an older day that is only shown again.
    if (smartProgramAccess(student).progress.completed[String(day)] === todayKey()) reportDayToHomework(student);
    refresh((n) => n + 1);
  }, [student, day, allDone, sessions, plan]);

  const completed = !!access && isDayCompleted(access, day);
  // A day completed elsewhere ("cloud") or before this record existed ("legacy") has no
  // local steps to show as done, but it is completed all the same.
  const showCompletion = completed && !review;
  useEffect(() => {
    if (showCompletion) { try { window.scrollTo(0, 0); } catch { /* not every environment scrolls */ } }
  }, [showCompletion, day]);

  if (!student || !access) return null;

  const choose = (d: number) => {
    if (!access.canOpen(d)) return;
    const chosen = smartSetSelectedDay(student, d);
    setDay(chosen);
    const finished = isDayCompleted(access, chosen);
    setReview(finished);
    if (chosen === access.nextDay && !finished) {
      const p = planFor(student, sd, chosen);
      const doneThen = smartRestoreSavedReadingSteps(student, chosen, sessions);
      const i = p ? firstUndone(p.steps, doneThen) : -1;
      if (p && i >= 0) openStep(p.steps[i], i, p, chosen);
    }
  };

  function openStep(step: DailyStep, index: number, p: DailyPlan | null = plan, d: number = day) {
    if (!student || !smartProgramAccess(student).canOpen(d)) return;
    smartSetSelectedDay(student, d);
    if (smartOpenDailyStep(step, p, index)) setMod(step.mod);
  }

  if (showCompletion) {
    const evidence = buildEvidence(student, programWork(sessions), day,
      (ss, d) => planFor(student, { ...sd, sessions: ss }, d), (s) => getSessionKind(s) === 'assessment');
    const nextOpen = day < MAX_DAY && access.canOpen(day + 1);
    const actions = nextOpen
      ? <button type="button" className="lx-button" onClick={() => { const c = smartSetSelectedDay(student, day + 1); setReview(false); setDay(c); }}>Sıradaki güne geç</button>
      : <p className="lx-closing-after">{day >= MAX_DAY ? 'Programın son günü tamamlandı.' : 'Sıradaki gün yarın açılacak.'}</p>;
    // The frame's toolbar holds the way home and the title, so the page repeats neither.
    return (
      <div className="lx-daily lx-daily-complete" ref={topRef}>
        <LXDayClosing evidence={evidence} actions={actions} />
        {/* The days stay in reach: a finished day can be repeated, and the student sees when the next one opens. */}
        <DayPicker access={access} selected={day} onPick={choose} />
      </div>
    );
  }

  if (!plan) {
    return (
      <div className="lx-daily" ref={topRef}>
        <section className="lx-card" role="status"><p>Günlük program hazırlanıyor…</p></section>
      </div>
    );
  }

  const nextIndex = firstUndone(steps, done);
  const nextStep = nextIndex >= 0 ? steps[nextIndex] : null;
  const doneCount = steps.filter((s) => done.has(s.id)).length;
  const percent = steps.length > 0 ? Math.round((doneCount / steps.length) * 100) : 0;
  const emphasis = plan.dayEmphasis;

  // The day's next action comes first, where a child looks; the day picker, the figures and
  // the decision follow below it. The frame's toolbar holds the way home and the title.
  const reason = withoutRepeat(plan.reason, plan.adaptive?.recommendation);
  return (
    <div className="lx-daily" ref={topRef}>
      <section className="lx-plan-head" aria-label="Günün planı">
        <div className="lx-plan-title">
          <h2>{`${emphasis?.icon ?? ''} ${emphasis?.label ?? ''} · ${plan.phase ?? ''}`.trim()}</h2>
          <p className="lx-plan-count">{`${doneCount}/${steps.length}`}</p>
        </div>
        {reason && <p className="lx-plan-reason">{reason}</p>}
        <div className="lx-progress" role="progressbar" aria-label="Bugün tamamlanan çalışmalar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
          <div className="lx-progress-fill" style={{ width: `${percent}%` }} />
        </div>
      </section>
      {nextStep && (
        <section className="lx-next-step" aria-labelledby="lx-next-title">
          <p id="lx-next-title" className="lx-next-label">SIRADAKİ ÇALIŞMA</p>
          <div className="lx-next-row">
            <div className="lx-next-body">
              <span className="lx-step-icon" aria-hidden="true">{nextStep.icon ?? '•'}</span>
              <div>
                <h3>{nextStep.name}</h3>
                {nextStep.desc && <p>{nextStep.desc}</p>}
              </div>
            </div>
            <button type="button" className="lx-button lx-next-open" disabled={nextStep.textUnavailable === true}
              onClick={() => openStep(nextStep, nextIndex)}>Sıradaki çalışmayı aç</button>
          </div>
          <p className="lx-next-note">Sonucunu kaydettiğinde bu adım tamamlanır.</p>
        </section>
      )}
      <StepList steps={steps} done={done} nextIndex={nextIndex} review={review || completed} onOpen={(s, i) => openStep(s, i)} />
      <DayPicker access={access} selected={day} onPick={choose} />
      <p className="lx-daily-limit">
        {`Bir program günü tamamlanınca sıradaki açılır. Bir takvim gününde en fazla iki yeni program günü bitirilebilir (bugün: ${access.completedToday}/2). Serbest egzersizler bu sınıra dahil değildir.`}
      </p>
      <details className="lx-daily-how">
        <summary>Program nasıl çalışır?</summary>
        <p>Günlük programdaki çalışmaları sırayla tamamla. Öğretmenin ek çalışma verirse Ödevler bölümünden açabilirsin.</p>
        <p>3 günlük döngü: hız ağırlığı → akıcılık ve anlam → karar ve doğrulama. Her gün doğal metne aktarım ve anlama korunur; yalnız ek çalışma yükünün odağı değişir.</p>
        <p>Beceri yolu: göz koordinasyonu → görsel alan → kelime gruplama → akıcı ilerleme → anlama. Çalışmalar MEB programındaki çevre odak, gruplama, çoklu odak ve blok okuma kazanımlarıyla eşleştirilmiştir.</p>
      </details>
      <Figures plan={plan} day={day} />
      <DecisionBox plan={plan} />
    </div>
  );
}
