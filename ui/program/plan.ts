// The daily plan. For each programme day the student gets an ordered list of steps
// (eye preparation, attention, word recognition, guided techniques, an unaided
// transfer reading and the day's reading pulse) with their texts, tempos and
// settings. The plan is a pure function of the student, the stored work and a few
// stored values read through the programme readers; it is rebuilt whenever needed.
import {
  leastRecentlySeen, SelectionContext, sessionFamilyOf, smartDecisionTextIndex, smartPreviousDayTextIndex,
  smartSeenReadingFamilies, smartTextIndex, smartTransferTextIndex,
} from '../content/selection';
import type { ListedText } from '../content/types';
import {
  isPlainObject, sessionComprehension, type SessionRecord, type StudentData, type StudentRecord, type StudentSpeedProfile,
} from '../store';
import { smartAdaptiveDecision, smartMaintenanceSpeedPolicy, type AdaptiveDecision } from './decision';
import { getGradeBand, lxMainProgramSession, lxMainProgramSessions, smartRound5, toNumber, withSessionMemo } from './levels';
import { MAX_PROGRAM_DAY, programReaders, safeCompletedSteps, safeNow, safeSelectedDay, type ProgramReaders } from './readers';

// ---------------------------------------------------------------- fixed tables

export interface DayEmphasis { id: 'speed' | 'meaning' | 'validation'; label: string; shortLabel: string; icon: string; sentence: string }

const EMPHASES: readonly DayEmphasis[] = Object.freeze([
  {
    id: 'speed', label: 'Hız ağırlıklı gün', shortLabel: 'Hız', icon: '⚡',
    sentence: 'Bugün hız ağırlıklıdır; anlama, doğal metne aktarım ve Okuma Nabzı ile yine kontrol edilir.',
  },
  {
    id: 'meaning', label: 'Akıcılık ve anlam günü', shortLabel: 'Akıcılık + Anlam', icon: '🧩',
    sentence: 'Bugün akıcılık ve anlamlandırma ağırlıklıdır; ağır hız merdiveni kullanılmaz.',
  },
  {
    id: 'validation', label: 'Karar ve doğrulama günü', shortLabel: 'Doğrulama', icon: '📊',
    sentence: 'Bugün karar günüdür; yeni metin ölçümü ağır egzersizlerden önce yapılır ve üç günlük hız kararını tamamlar.',
  },
] as DayEmphasis[]);

export interface EyeMovement { id: string; name: string }

export const SMART_EYE_SEQUENCE: readonly EyeMovement[] = Object.freeze([
  { id: 'yatay', name: 'Yatay Sakkad' },
  { id: 'dikey', name: 'Dikey Sakkad' },
  { id: 'capraz', name: 'Çapraz Sakkad' },
  { id: 'sekiz', name: 'Sonsuzluk Takip' },
  { id: 'sutun', name: 'Sütun Tarama' },
  { id: 'zigzag', name: 'Zigzag Tarama' },
  { id: 'raket', name: 'Raket 3 Nokta' },
  { id: 'spiral', name: 'Spiral Takip' },
  { id: 'piramit', name: 'Piramit Sakkad' },
  { id: 'hex', name: 'Altıgen Sakkad' },
  { id: 'daire', name: 'Daire Takip' },
  { id: 'sekizyon', name: '8 Yön Germe' },
].map((m) => Object.freeze(m)));

export const TEXT_UNAVAILABLE_DESC = 'Görülmemiş metin kalmadı. Yeni metin eklendiğinde bu adıma devam edebilirsin.';

const STEP_COLORS: Record<string, string> = {
  eye: '#38bdf8', attention: '#a78bfa', automaticity: '#fbbf24', reading: '#34d399', comprehension: '#f472b6', test: '#fb923c',
};

const dayOf = (day: unknown) => (typeof day === 'number' && Number.isFinite(day) ? Math.max(1, Math.trunc(day)) : 1);

export function smartDayEmphasis(day: number): DayEmphasis {
  return { ...EMPHASES[(dayOf(day) - 1) % 3] };
}

export function smartPhaseLabel(day: number): string {
  if (day > 30) return 'Koruma Programı · kısa ve sürdürülebilir tekrar';
  if (day > 20) return '3. Aşama · Aktarma (21-30. gün)';
  if (day > 10) return '2. Aşama · Genişleme (11-20. gün)';
  return '1. Aşama · Kontrol (1-10. gün)';
}

// ---------------------------------------------------------------- supporting rules

const clamp = (n: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, n));
const num = (v: unknown) => toNumber(v);
const compOf = (comp: unknown) => num(comp) ?? 0;

/** The day's first eye movement: one step along the sequence per day, started further on when comprehension is good. */
export function smartPickEye(day: number, slot: number, comp: number | null | undefined): EyeMovement {
  const c = compOf(comp);
  const start = c < 60 ? 0 : c < 70 ? 1 : 2;
  const i = (dayOf(day) + (Math.trunc(num(slot) ?? 0)) + start - 1) % SMART_EYE_SEQUENCE.length;
  return SMART_EYE_SEQUENCE[(i + SMART_EYE_SEQUENCE.length) % SMART_EYE_SEQUENCE.length];
}

export function smartEyeDuration(): number {
  return 120;
}

const EYE_MODULE = 'Göz Egzersizi';

/**
 * Beats per minute of the eye exercises: a lead over half the reading speed, reached
 * in steps of 5 or 10 from the previous rhythm, which it never falls below.
 */
export function smartEyeRhythm(verifiedWpm: unknown, comp: unknown, sessions: readonly SessionRecord[] | null | undefined): number {
  const reading = Math.max(40, num(verifiedWpm) || 80);
  const c = compOf(comp);
  const lead = c >= 80 ? 1.40 : c >= 70 ? 1.30 : 1.20;
  const target = clamp(smartRound5((reading / 2) * lead), 70, 240);
  const list = Array.isArray(sessions) ? sessions : [];
  let previous: SessionRecord | null = null;
  for (let k = list.length - 1; k >= 0; k -= 1) {
    const s = list[k];
    if (!isPlainObject(s) || s.module !== EYE_MODULE || !lxMainProgramSession(s)) continue;
    const mode = s.eyeTaskMode;
    if (mode !== undefined && mode !== null && mode !== '' && mode !== 'dual') continue;
    if (s.exId === 'yakinuzak') continue;
    if (!((num(s.bpm) ?? 0) > 0)) continue;
    previous = s;
    break;
  }
  if (!previous) return target;
  const beat = clamp(smartRound5(num(previous.bpm) as number), 70, 240);
  const quality = num(previous.attentionScore) ?? num(previous.eyeAccuracy) ?? num(previous.reactionAccuracy);
  if (quality !== null && quality < 70) return beat;
  const step = c >= 70 && (quality === null || quality >= 80) ? 10 : 5;
  return target > beat ? Math.min(target, beat + step) : beat;
}

export type AutomaticityModuleKey = 'tacho' | 'wordhunt';

/** Word recognition on odd days, the word hunt on even days. */
export function smartAutomaticityMode(day: number): AutomaticityModuleKey {
  return dayOf(day) % 2 === 1 ? 'tacho' : 'wordhunt';
}

export interface AutomaticitySettings {
  mode: 'yazma' | 'tanima';
  wordLen: number;
  levelIdx: number;
  accuracy: number | null;
  huntMode: 'random';
  huntTargetCount: number;
}

export function smartAutomaticitySettings(day: number, comp: unknown, sessions: readonly SessionRecord[] | null | undefined): AutomaticitySettings {
  const d = dayOf(day);
  const c = compOf(comp);
  const list = Array.isArray(sessions) ? sessions : [];
  let latest: SessionRecord | null = null;
  for (let k = list.length - 1; k >= 0 && !latest; k -= 1) if (isPlainObject(list[k]) && list[k].module === 'Kelime Tanıma') latest = list[k];
  const accuracy = latest ? num(latest.automaticityAccuracy) ?? num(latest.attentionScore) : null;
  const mode = d > 10 && Math.ceil(d / 2) % 2 === 0 && (accuracy === null || accuracy >= 70) ? 'yazma' : 'tanima';
  let wordLen = d <= 10 ? 1 : d <= 20 ? (c >= 70 ? 2 : 1) : (c >= 80 && accuracy !== null && accuracy >= 80 ? 3 : 2);
  if (mode === 'yazma') wordLen = Math.min(2, wordLen);
  let levelIdx = (latest ? num(latest.finalLevelIndex) : null) ?? 2;
  if (accuracy !== null && accuracy < 60) levelIdx -= 1;
  if (accuracy !== null && accuracy >= 85) levelIdx += 1;
  return { mode, wordLen, levelIdx: clamp(Math.trunc(levelIdx), 0, 7), accuracy, huntMode: 'random', huntTargetCount: 15 };
}

export interface RhythmSettings { wordsPerBeat: number }

export function smartRhythmSettings(day: number, comp: unknown, sessions: readonly SessionRecord[] | null | undefined): RhythmSettings {
  const list = Array.isArray(sessions) ? sessions : [];
  let latest: SessionRecord | null = null;
  for (let k = list.length - 1; k >= 0 && !latest; k -= 1) if (isPlainObject(list[k]) && list[k].module === 'Ritim Dorad') latest = list[k];
  const latestComp = latest ? sessionComprehension(latest) : null;
  return { wordsPerBeat: dayOf(day) >= 23 && compOf(comp) >= 80 && latestComp !== null && latestComp >= 70 ? 2 : 1 };
}

export interface ReadingGroupSettings {
  visualGroupSize: number;
  /** Grew and fewer than two sessions have run at the new size: the tempo is held. */
  visualJustGrew: boolean;
  visualTransitionWpm: number;
  columnWords: number;
  columnJustGrew: boolean;
  columnTransitionWpm: number;
}

/**
 * Words per group for block and window reading and per line for column reading. The
 * visual group grows to 3 after a strong block and a strong window reading at 2, and
 * falls back after two weak readings in a row; the column widens on strong streaks
 * and narrows on weak ones.
 */
export function smartReadingGroupSettings(sessions: readonly SessionRecord[] | null | undefined, verifiedWpm: unknown, comp: unknown): ReadingGroupSettings {
  const V = num(verifiedWpm) ?? 0;
  const c = compOf(comp);
  const list = (Array.isArray(sessions) ? sessions : []).filter((s) => isPlainObject(s) && lxMainProgramSession(s) && (num(s.dailyDay) ?? 0) >= 1);
  const strong = (s: SessionRecord, threshold: number) => {
    const sc = sessionComprehension(s);
    return sc !== null && sc >= threshold && s.retryRequired !== true && s.accepted !== false;
  };
  const weak = (s: SessionRecord) => { const sc = sessionComprehension(s); return sc !== null && sc < 70; };
  const transitionTempo = (s: SessionRecord) => { const t = num(s.targetWpm); if (t) return t; const w = num(s.wpm); return w || V; };

  let group = 2;
  let groupGrewAt: number | null = null;
  let groupTransition = 0;
  let sinceGroupGrew = 0;
  let strongBlock = false;
  let strongWindow = false;
  let groupWeakRun = 0;

  const firstColumn = list.find((s) => s.module === 'Sütun Dorad' && (() => { const w = num(s.columnWords) ?? num(s.wordsPerColumn); return w !== null && w >= 2 && w <= 5; })());
  let column = firstColumn ? Math.trunc((num(firstColumn.columnWords) ?? num(firstColumn.wordsPerColumn)) as number) : (c >= 75 && V >= 120 ? 3 : 2);
  let columnGrew = false;
  let columnTransition = 0;
  let sinceColumnGrew = 0;
  let strongRun = 0;
  let weakRun = 0;

  for (const s of list) {
    const isBlock = s.module === 'Blok Dorad';
    const isWindow = s.module === 'Pointer Dorad' && s.guideMode === 'window';
    if (isBlock || isWindow) {
      const size = num(s.visualGroupSize) ?? num(s.chunkSize);
      if (size === group) {
        if (groupGrewAt !== null) sinceGroupGrew += 1;
        if (group === 2) {
          if (isBlock && strong(s, 80)) strongBlock = true;
          if (isWindow && strong(s, 80)) strongWindow = true;
          if (strongBlock && strongWindow) {
            group = 3;
            groupGrewAt = 3;
            groupTransition = transitionTempo(s);
            sinceGroupGrew = 0;
            strongBlock = strongWindow = false;
            groupWeakRun = 0;
          }
        } else {
          groupWeakRun = weak(s) ? groupWeakRun + 1 : 0;
          if (groupWeakRun >= 2) {
            group = 2;
            groupGrewAt = null;
            groupTransition = 0;
            strongBlock = strongWindow = false;
            groupWeakRun = 0;
          }
        }
      }
    }
    if (s.module === 'Sütun Dorad') {
      const width = num(s.columnWords) ?? num(s.wordsPerColumn);
      if (width === column) {
        if (columnGrew) sinceColumnGrew += 1;
        const threshold = column === 4 ? 85 : 80;
        const needed = column === 4 ? 3 : 2;
        if (strong(s, threshold)) { strongRun += 1; weakRun = 0; } else if (weak(s)) { weakRun += 1; strongRun = 0; } else { strongRun = 0; weakRun = 0; }
        if (column < 5 && strongRun >= needed) {
          column += 1;
          columnGrew = true;
          columnTransition = transitionTempo(s);
          sinceColumnGrew = 0;
          strongRun = weakRun = 0;
        } else if (column > 2 && weakRun >= 2) {
          column -= 1;
          columnGrew = false;
          columnTransition = 0;
          strongRun = weakRun = 0;
        }
      }
    }
  }
  return {
    visualGroupSize: group,
    visualJustGrew: groupGrewAt !== null && sinceGroupGrew < 2,
    visualTransitionWpm: groupTransition,
    columnWords: column,
    columnJustGrew: columnGrew && sinceColumnGrew < 2,
    columnTransitionWpm: columnTransition,
  };
}

/** The student's tempo ceiling, honoured only as an integer from 40 to 2000. */
export function smartReadingTempoLimit(student: { trainingWpmCap?: unknown } | null | undefined): number | null {
  const cap = student?.trainingWpmCap;
  return typeof cap === 'number' && Number.isInteger(cap) && cap >= 40 && cap <= 2000 ? cap : null;
}

export function smartGuideStrength(day: number): number {
  if (day <= 20) return 1;
  if (day <= 24) return 0.72;
  if (day <= 27) return 0.48;
  return 0.28;
}

// ---------------------------------------------------------------- plan

export interface PlanStep {
  id: string;
  name: string;
  mod: string;
  group: 'eye' | 'reading' | 'comprehension' | 'test';
  icon?: string;
  desc?: string;
  color?: string;
  smartKind?: 'eye' | 'attention' | 'automaticity' | 'text';
  textIndex?: number;
  textFamily?: string;
  textWpm?: number;
  textUnavailable?: boolean;
  textContentType?: string;
  assessmentRole?: 'pulse' | 'validation';
  eyeTaskMode?: string;
  eyeExId?: string;
  eyeName?: string;
  duration?: number;
  bpm?: number;
  visualGroupSize?: number;
  columnWords?: number;
  pointerMode?: string;
  guideStrength?: number;
  rhythmWordsPerBeat?: number;
  automaticityMode?: string;
  automaticityWordLen?: number;
  automaticityLevelIdx?: number;
  huntMode?: string;
  huntTargetCount?: number;
  repeatedPractice?: boolean;
  maintenancePractice?: boolean;
}

/** The speed profile a plan carries is the one stored on the student's sessions. */
export type SpeedProfile = StudentSpeedProfile;

export interface SmartReadingPlan {
  dayCount: number;
  baselineWpm: number;
  adaptive: AdaptiveDecision;
  currentWpm: number;
  verifiedReadingWpm: number;
  comp: number;
  trainingReadingWpm: number;
  textWpm: number;
  trainingCap: number | null;
  eyeTrainingBpm: number;
  eyeWpm: number;
  eyeEquivalentWpm: number;
  speedProfile: SpeedProfile;
  dayEmphasis: DayEmphasis;
  isValidationDay: boolean;
  phase: string;
  reason: string;
  textStudentId: string;
  estimatedMinutes: number;
  steps: PlanStep[];
}

export interface PlanOptions {
  /** Stored values to use instead of the installed readers (tests, previews). */
  readers?: Partial<ProgramReaders> | null;
}

const ASSESS_STEP: Readonly<PlanStep> = Object.freeze({
  id: 'assess', icon: '📋', name: 'Başlangıç Seviye Testi', desc: 'İlk gerçek hız ve anlama ölçümü', mod: 'assess', group: 'test', color: STEP_COLORS.test,
});

const PULSE_ID = 'daily_reading_pulse';
const VALIDATION_ID = 'validated_weekly_measurement';
const TRANSFER_ID = 'natural_text_transfer';
const HUNT_ID = 'prev_day_wordhunt';
const WINDOW_ID = 'guided_pointer_reading';
const RHYTHM_ID = 'rhythm_reading_core';

const isMeasurementStep = (s: PlanStep) => s.group === 'test' && (s.assessmentRole === 'pulse' || s.assessmentRole === 'validation');

function normaliseDay(day: unknown): number | null {
  const d = toNumber(day);
  return d === null ? null : Math.min(MAX_PROGRAM_DAY, Math.max(1, Math.trunc(d)));
}

/** The plan of one programme day; without a day, the selected day is planned. */
export function buildSmartReadingPlan(student: StudentRecord | (Partial<StudentRecord> & { id?: unknown }) | null | undefined, sd: Partial<StudentData> | null | undefined, day?: number | null, options: PlanOptions = {}): SmartReadingPlan {
  return withSessionMemo(() => buildPlan(student, sd, day, options));
}

function buildPlan(student: Parameters<typeof buildSmartReadingPlan>[0], sd: Parameters<typeof buildSmartReadingPlan>[1], day: number | null | undefined, options: PlanOptions): SmartReadingPlan {
  const readers = programReaders(options.readers);
  const history = Array.isArray(sd?.sessions) ? (sd!.sessions as unknown[]).filter(isPlainObject) as SessionRecord[] : [];
  const work = lxMainProgramSessions(history);
  const grade = typeof student?.grade === 'string' && student.grade !== '' ? student.grade : '4-5';
  const band = getGradeBand(grade, student);
  const selectedDay = safeSelectedDay(readers, student);
  const D = normaliseDay(day) ?? selectedDay;

  const decision = smartMaintenanceSpeedPolicy(student, work, band, D, smartAdaptiveDecision(student, work, band));
  const V = decision.currentWpm;
  const C = decision.comp;
  const E = smartEyeRhythm(V, C, work);
  const cap = smartReadingTempoLimit(student);
  const H = band.high;
  const r = smartRound5;
  const B = Math.min(cap ?? Number.POSITIVE_INFINITY, H + 20, r(decision.workWpm || V));

  const block = C < 70 ? Math.max(40, r(B * 0.95)) : Math.min(H + 25, r(B * 1.05));
  const column = C < 70 ? Math.max(40, r(B * 0.90)) : C < 75 ? Math.min(H + 20, r(B * 1.03)) : Math.min(H + 30, r(B * 1.08));
  const rhythm = C < 70 ? B : Math.min(H + 25, r(B * 1.04));
  const ladder = C < 75 ? Math.min(H + 20, r(B * 1.03)) : Math.min(H + 35, r(B * 1.10));
  const hunt = C < 70 ? Math.max(40, r(B * 0.90)) : B;

  const groups = smartReadingGroupSettings(work, V, C);
  const auto = smartAutomaticitySettings(D, C, work);
  const rhythmSet = smartRhythmSettings(D, C, work);

  // Eye steps: a day begun under the older eye steps keeps them.
  const todaysEye = work.filter((s) => s.module === EYE_MODULE && s.dailyDay === D);
  const stepIdOf = (s: SessionRecord) => (typeof s.dailyStepId === 'string' ? s.dailyStepId : '');
  const legacyEyeDay = todaysEye.some((s) => (s.eyeTaskMode === undefined || s.eyeTaskMode === null || s.eyeTaskMode === '') && /^eye[12]_/.test(stepIdOf(s)));
  const firstEyeIndex = (() => {
    for (const s of todaysEye) {
      const id = stepIdOf(s);
      const prefix = id.startsWith('eye1_') ? 'eye1_' : id.startsWith('eye_count_v3_') ? 'eye_count_v3_' : null;
      if (!prefix) continue;
      const movement = typeof s.exId === 'string' && s.exId ? s.exId : id.slice(prefix.length);
      const at = SMART_EYE_SEQUENCE.findIndex((m) => m.id === movement);
      if (at >= 0) return at;
    }
    return SMART_EYE_SEQUENCE.indexOf(smartPickEye(D, 0, C));
  })();
  const eyeAt = (k: number) => SMART_EYE_SEQUENCE[(firstEyeIndex + k) % SMART_EYE_SEQUENCE.length];
  const eyeDuration = legacyEyeDay ? 180 : 120;

  // Texts of the day, in the order the slots are asked for.
  const ctx = new SelectionContext(student, sd, { day: D, readers });
  const blockText = smartTextIndex(student, sd, 0, [], ctx);
  const guidedText = smartTextIndex(student, sd, 1, [blockText], ctx);
  const columnText = smartTextIndex(student, sd, 2, [blockText, guidedText], ctx);
  const ladderText = smartTextIndex(student, sd, 3, [blockText, guidedText, columnText], ctx);
  const training = [blockText, guidedText, columnText, ladderText];
  const transferText = smartTransferTextIndex(student, sd, smartTextIndex(student, sd, 4, training, ctx), training, ctx);
  const beforeFinal = [...training, transferText];
  const finalText = smartDecisionTextIndex(student, sd, smartTextIndex(student, sd, 5, beforeFinal, ctx), beforeFinal, ctx);
  const previousDayText = smartPreviousDayTextIndex(student, sd, ctx);

  const list = ctx.withLower;
  const textAt = (pos: number): ListedText | undefined => (list.length ? list[((pos % list.length) + list.length) % list.length] : undefined);
  const typed = (tempo: number, pos: number) => (textAt(pos)?.contentType === 'bilgi_temelli'
    ? { tempo: r(tempo * 0.95), ending: ' · bilgi metni temposu' }
    : { tempo, ending: ' · olay metni temposu' });

  const blockT = typed(block, blockText);
  const windowT = typed(B, guidedText);
  const columnT = typed(column, columnText);
  const rhythmT = typed(rhythm, guidedText);
  const ladderT = typed(ladder, ladderText);
  if (groups.visualJustGrew && groups.visualTransitionWpm > 0) {
    blockT.tempo = Math.min(blockT.tempo, r(groups.visualTransitionWpm));
    windowT.tempo = Math.min(windowT.tempo, r(groups.visualTransitionWpm));
  }
  if (groups.columnJustGrew && groups.columnTransitionWpm > 0) columnT.tempo = Math.min(columnT.tempo, r(groups.columnTransitionWpm));
  const lineScanBeat = clamp(Math.round(columnT.tempo / 10), 8, 40);

  const emphasis = smartDayEmphasis(D);
  const isValidation = emphasis.id === 'validation';
  const finalType = textAt(finalText)?.contentType === 'bilgi_temelli' ? 'bilgi_temelli' : 'olay_orgulu';

  const eyeStep = (k: 0 | 1 | 2): PlanStep => {
    const m = eyeAt(k);
    const duration = k === 2 ? 120 : eyeDuration;
    const ids = legacyEyeDay ? ['eye1_', 'eye2_', 'eye_dual_v3_'] : ['eye_count_v3_', 'eye_press_v3_', 'eye_dual_v3_'];
    const names = ['Göz Hazırlığı · Hedefi say', 'Göz Hazırlığı · Hedefte boşluğa bas', 'Göz Hazırlığı · Say ve boşluğa bas'];
    const modes = legacyEyeDay ? ['dual', 'dual', 'dual'] : ['count', 'press', 'dual'];
    return {
      id: ids[k] + m.id, icon: '👀',
      name: legacyEyeDay && k < 2 ? `Göz ve Alan Geliştirme: ${m.name}` : names[k],
      desc: `${duration} sn · ${m.name} · ${E} ritim/dk`,
      mod: 'eye', group: 'eye', smartKind: 'eye',
      eyeTaskMode: modes[k], eyeExId: m.id, eyeName: m.name, duration, bpm: E,
    };
  };
  const S = {
    magnifier: (): PlanStep => ({ id: 'reading_magnifier', icon: '🔍', name: 'Kelime Büyüteci', desc: 'benzer sözcükler arasında hedefi bul · seçici dikkat', mod: 'magnifier', group: 'eye', smartKind: 'attention' }),
    dualTask: (): PlanStep => ({ id: 'reading_dual_task', icon: '🧠', name: 'Kelimeyi Bul, Sayıyı Hatırla', desc: 'görsel hedef yakalama + çalışma belleği', mod: 'dualtask', group: 'comprehension', smartKind: 'attention' }),
    motionDual: (): PlanStep => ({ id: 'first_phase_motion_dual', icon: '🎬', name: 'Takip Et ve Hatırla', desc: 'soldan sağa akan nesneleri tamamen takip et · hedef seçimi + çalışma belleği', mod: 'motiondual', group: 'eye', smartKind: 'attention' }),
    wordRecognition: (): PlanStep => ({
      id: 'automatic_word_recognition', icon: '⚡', name: 'Otomatik Kelime Tanıma',
      desc: `${auto.wordLen} kelimelik grup · ${auto.mode === 'yazma' ? 'gördüğünü geri yaz' : 'seçeneklerden tanı'}`,
      mod: 'tacho', group: 'comprehension', smartKind: 'automaticity',
      automaticityMode: auto.mode, automaticityWordLen: auto.wordLen, automaticityLevelIdx: auto.levelIdx,
    }),
    block: (): PlanStep => ({
      id: 'block_speed_core', icon: '⚡', name: 'Blok Okuma',
      desc: `${blockT.tempo} KDK · ${groups.visualGroupSize} kelimelik bölünmeyen gruplar${blockT.ending}`,
      mod: 'fixation', group: 'reading', smartKind: 'text', textIndex: blockText, textWpm: blockT.tempo, visualGroupSize: groups.visualGroupSize,
    }),
    window: (): PlanStep => ({
      id: WINDOW_ID, icon: '▣', name: 'Rehberli Pencere Okuma',
      desc: `${windowT.tempo} KDK · ${groups.visualGroupSize} kelimelik pencere · doğal satır takibi${windowT.ending}`,
      mod: 'pointer', group: 'reading', smartKind: 'text', textIndex: guidedText, textWpm: windowT.tempo,
      visualGroupSize: groups.visualGroupSize, pointerMode: 'window', guideStrength: smartGuideStrength(D),
    }),
    column: (): PlanStep => ({
      id: 'column_speed_core', icon: '📑', name: 'Sütun Okuma',
      desc: `${columnT.tempo} KDK · satırda ${groups.columnWords} kelime · bölünmeyen sütun grubu${columnT.ending}`,
      mod: 'column', group: 'reading', smartKind: 'text', textIndex: columnText, textWpm: columnT.tempo, columnWords: groups.columnWords,
    }),
    lineScan: (): PlanStep => ({
      id: 'line_scan_core', icon: '👁️', name: 'Satır Tarama',
      desc: `${columnT.tempo} KDK hedefi · satır başı-sonu takibi · otomatik kaydırma${columnT.ending}`,
      mod: 'linescan', group: 'reading', smartKind: 'text', textIndex: columnText, textWpm: columnT.tempo, bpm: lineScanBeat,
    }),
    rhythm: (): PlanStep => ({
      id: RHYTHM_ID, icon: '🎵', name: 'Ritimli Okuma',
      desc: `${rhythmT.tempo} KDK · vuruşta ${rhythmSet.wordsPerBeat} kelime${rhythmT.ending}`,
      mod: 'rhythm', group: 'reading', smartKind: 'text', textIndex: guidedText, textWpm: rhythmT.tempo, rhythmWordsPerBeat: rhythmSet.wordsPerBeat,
    }),
    ladder: (): PlanStep => ({
      id: 'speed_ladder_week3', icon: '🪜', name: 'Hız Merdiveni',
      desc: `${ladderT.tempo} KDK · kontrollü hız basamakları${ladderT.ending}`,
      mod: 'ladder', group: 'reading', smartKind: 'text', textIndex: ladderText, textWpm: ladderT.tempo,
    }),
    wordHunt: (): PlanStep => ({
      id: HUNT_ID, icon: '🎯', name: 'Kelime Avcısı — Önceki Günün Metni', desc: `${auto.huntTargetCount} doğrudan kelime`,
      mod: 'wordhunt', group: 'comprehension', smartKind: 'text', textIndex: previousDayText, textWpm: hunt,
      huntMode: auto.huntMode, huntTargetCount: auto.huntTargetCount,
    }),
    transfer: (): PlanStep => ({
      id: TRANSFER_ID, icon: '📖', name: 'Bağımsız Okuma', desc: 'hız yardımı olmadan yeni metin · teknik aktarımı + anlama',
      mod: 'transfer', group: 'reading', smartKind: 'text', textIndex: transferText, textWpm: B,
    }),
    pulse: (): PlanStep => ({
      id: isValidation ? VALIDATION_ID : PULSE_ID, icon: '⏱️', name: 'Okuma Nabzı',
      desc: `${isValidation ? 'üçüncü doğrulama' : 'günlük karar'} · ${finalType === 'bilgi_temelli' ? 'bilgi temelli' : 'olay örgülü'} farklı metin · KDK + anlama`,
      mod: 'free', group: 'test', smartKind: 'text', textIndex: finalText, textWpm: B,
      assessmentRole: isValidation ? 'validation' : 'pulse', textContentType: finalType,
    }),
  };

  const odd = D % 2 === 1;
  const automaticity = () => (odd ? S.wordRecognition() : S.wordHunt());
  const guidedFluency = () => (D <= 10 ? S.column() : S.window());
  const scan = () => (odd ? S.lineScan() : S.column());
  const visualAttention = () => (odd ? null : S.magnifier());

  let ordered: Array<PlanStep | null>;
  if (D <= 30) {
    if (emphasis.id === 'speed') {
      ordered = [eyeStep(0), visualAttention(), automaticity(), S.block(), D <= 10 ? S.motionDual() : null, guidedFluency(),
        D >= 11 ? scan() : null, D >= 21 ? S.ladder() : null, S.transfer(), S.pulse()];
    } else if (emphasis.id === 'meaning') {
      if (D >= 23) ordered = [eyeStep(0), visualAttention(), automaticity(), S.dualTask(), S.window(), S.rhythm(), S.transfer(), S.pulse()];
      else if (D === 17 || D === 20) ordered = [eyeStep(0), visualAttention(), automaticity(), S.dualTask(), S.rhythm(), S.transfer(), S.pulse()];
      else ordered = [eyeStep(0), visualAttention(), automaticity(), S.dualTask(), guidedFluency(), S.transfer(), S.pulse()];
    } else {
      ordered = [eyeStep(0), automaticity(), S.pulse(), guidedFluency(), S.transfer()];
    }
  } else if (emphasis.id === 'speed') {
    ordered = [eyeStep(0), automaticity(), S.block(), guidedFluency(), S.transfer(), S.pulse()];
  } else if (emphasis.id === 'meaning') {
    ordered = [eyeStep(0), visualAttention(), automaticity(), S.dualTask(), guidedFluency(), S.transfer(), S.pulse()];
  } else {
    ordered = [eyeStep(0), automaticity(), S.pulse(), guidedFluency(), S.transfer()];
  }
  let steps = ordered.filter((s): s is PlanStep => s !== null);
  const insertAfter = (at: number, step: PlanStep) => { if (at < 0) steps.push(step); else steps.splice(at + 1, 0, step); };
  insertAfter(steps.findIndex((s) => (isValidation ? isMeasurementStep(s) : s.group === 'reading')), eyeStep(1));
  if (!legacyEyeDay) insertAfter(steps.findIndex((s) => s.id === TRANSFER_ID), eyeStep(2));
  const sharedRhythm = emphasis.id === 'meaning' && D >= 23 && D <= 30;

  if (!work.length) steps = [{ ...ASSESS_STEP }];
  else assignTexts(steps, { ctx, history, work, day: D, completed: D === selectedDay ? safeCompletedSteps(readers, student, D) : new Set<string>(), sharedRhythm, student, sd });

  if (cap !== null) {
    for (const s of steps) {
      if (typeof s.textWpm === 'number' && s.textWpm > cap) {
        if (s.desc) s.desc = s.desc.replace(`${s.textWpm} KDK`, `${cap} KDK`);
        s.textWpm = cap;
      }
    }
  }
  for (const s of steps) s.color ??= STEP_COLORS[s.smartKind === 'attention' || s.smartKind === 'automaticity' ? s.smartKind : s.group] ?? STEP_COLORS.reading;

  const updatedAt = safeNow(readers).toISOString();
  return {
    dayCount: D,
    baselineWpm: decision.baselineWpm,
    adaptive: decision,
    currentWpm: V,
    verifiedReadingWpm: V,
    comp: C,
    trainingReadingWpm: B,
    textWpm: B,
    trainingCap: cap,
    eyeTrainingBpm: E,
    eyeWpm: E,
    eyeEquivalentWpm: E * 2,
    speedProfile: { verifiedReadingWpm: V, trainingReadingWpm: B, eyeTrainingBpm: E, eyeEquivalentWpm: E * 2, comprehension: C, updatedAt },
    dayEmphasis: emphasis,
    isValidationDay: isValidation,
    phase: smartPhaseLabel(D),
    reason: `${decision.recommendation} ${emphasis.sentence}`,
    textStudentId: student?.id !== undefined && student?.id !== null ? String(student.id) : '',
    estimatedMinutes: estimateMinutes(steps),
    steps,
  };
}

interface Assignment {
  ctx: SelectionContext;
  history: SessionRecord[];
  work: SessionRecord[];
  day: number;
  completed: Set<string>;
  sharedRhythm: boolean;
  student: Parameters<typeof buildSmartReadingPlan>[0];
  sd: Parameters<typeof buildSmartReadingPlan>[1];
}

/**
 * Gives each open text step a text the student has not met, in step order. Up to day
 * 30 a step with no fresh text left cannot be opened; after it the texts read longest
 * ago come back as practice.
 */
function assignTexts(steps: PlanStep[], a: Assignment): void {
  const { ctx, day } = a;
  const list = ctx.withLower;
  const families = ctx.withLowerFamilies;
  const ownCount = ctx.pool.length;
  const seen = smartSeenReadingFamilies(a.student, a.sd, ctx);
  const usedToday = new Set<string>();
  for (const s of a.history) if (s.dailyDay === day) usedToday.add(sessionFamilyOf(s));
  const earlierTitles = new Set<string>();
  for (const s of a.work) {
    if (typeof s.dailyDay === 'number' && s.dailyDay < day && typeof s.title === 'string') earlierTitles.add(s.title);
  }
  const bandOf = (i: number) => list[i]?.gradeKey;

  let windowStep: PlanStep | null = null;
  for (const step of steps) {
    if (step.textIndex === undefined) continue;
    if (step.id === WINDOW_ID) windowStep = step;
    if (a.completed.has(step.id)) {
      const pos = step.textIndex;
      if (pos >= 0 && pos < list.length) step.textFamily = families[pos];
      continue;
    }
    if (a.sharedRhythm && step.id === RHYTHM_ID && windowStep) {
      // The same text a second time, with the metronome.
      for (const k of ['textIndex', 'textFamily', 'textUnavailable'] as const) {
        if (windowStep[k] === undefined) delete step[k]; else (step as unknown as Record<string, unknown>)[k] = windowStep[k];
      }
      if (windowStep.textUnavailable) step.desc = TEXT_UNAVAILABLE_DESC;
      continue;
    }
    const measurement = isMeasurementStep(step);
    const preferredPos = step.textIndex;
    const preferred = preferredPos >= 0 && preferredPos < list.length ? list[preferredPos] : undefined;
    const familiarHunt = step.id === HUNT_ID && !!preferred
      && (day <= 30 || !usedToday.has(families[preferredPos]))
      && earlierTitles.has(preferred.title);
    const usable = (i: number) => i >= 0 && i < list.length
      && !(measurement && list[i].decisionEligible === false)
      && !seen.has(families[i]);

    let chosen = -1;
    if (familiarHunt) chosen = preferredPos;
    else if (preferred && preferredPos < ownCount && usable(preferredPos)) chosen = preferredPos;
    else for (let i = 0; i < list.length && chosen < 0; i += 1) if (usable(i)) chosen = i;

    if (!measurement && !familiarHunt && chosen >= 0 && (day > 30 || chosen >= ownCount)) {
      // Keep enough fresh measurement texts: about one assessment a day with three or four texts to spare.
      const band = bandOf(chosen);
      let unread = 0;
      let eligible = 0;
      let firstIneligible = -1;
      for (let i = 0; i < list.length; i += 1) {
        if (bandOf(i) !== band || !usable(i)) continue;
        unread += 1;
        if (list[i].decisionEligible !== false) eligible += 1;
        else if (firstIneligible < 0) firstIneligible = i;
      }
      if (firstIneligible >= 0 && eligible <= Math.ceil(unread / 3) + 1) chosen = firstIneligible;
    }

    let practice = false;
    if (chosen < 0 && day > 30) {
      if (measurement) {
        for (let i = 0; i < list.length && chosen < 0; i += 1) if (!usedToday.has(families[i]) && !seen.has(families[i])) chosen = i;
      }
      if (chosen < 0) {
        chosen = leastRecentlySeen(list, families, ctx.lastSeen, new Set(), (_, i) => !usedToday.has(families[i]));
        if (chosen >= 0) step.repeatedPractice = true;
      }
      practice = chosen >= 0 && measurement;
    }
    if (practice) {
      step.name = 'Pekiştirme Okuması';
      step.desc = 'Doğal hızında oku ve anlama sorularını yanıtla.';
      step.mod = 'transfer';
      step.group = 'reading';
      delete step.assessmentRole;
      step.maintenancePractice = true;
    }
    if (step.id === HUNT_ID && !familiarHunt) step.name = 'Kelime Avcısı';
    if (chosen < 0) {
      step.textUnavailable = true;
      step.desc = TEXT_UNAVAILABLE_DESC;
      delete step.textIndex;
      delete step.textFamily;
      continue;
    }
    step.textIndex = chosen;
    step.textFamily = families[chosen];
    if (!familiarHunt) seen.add(families[chosen]);
    usedToday.add(families[chosen]);
    if (step.id === TRANSFER_ID && step.repeatedPractice && !step.maintenancePractice) step.desc = 'Doğal hızında oku · teknik aktarımı + anlama';
  }
}

function estimateMinutes(steps: readonly PlanStep[]): number {
  let seconds = 0;
  for (const s of steps) {
    if (s.smartKind === 'eye' || s.mod === 'eye') seconds += typeof s.duration === 'number' && s.duration > 0 ? s.duration : 180;
    else if (s.id === 'reading_magnifier' || s.id === HUNT_ID) seconds += 180;
    else if (s.id === 'reading_dual_task' || s.id === 'first_phase_motion_dual' || s.id === 'automatic_word_recognition') seconds += 240;
    else if (s.id === TRANSFER_ID || s.group === 'test') seconds += 240;
    else if (s.group === 'reading') seconds += 180;
    else seconds += 120;
  }
  return Math.round(seconds / 60);
}
