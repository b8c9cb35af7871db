// Opening a programme step: the route values that put an exercise into programme mode,
// its start instruction, the step-done flag, and moving on to the next step.
import type { SessionRecord, StudentData, StudentRecord } from '../store';
import { planFor } from './dailyCore';
import {
  dailyEnv, smartGetDone, smartGetSelectedDay, smartMarkCurrentDone, smartMarkProgramDayComplete, smartProgramAccess,
  isDayCompleted, type StudentRef,
} from './dailyProgress';
import type { DailyPlan, DailyStep } from './dailyTypes';

export const STEP_STATE_EVENT = 'smartDailyStepState';
export const LOCKED_KEY = 'smart_daily_locked';
export const STEP_DONE_KEY = 'smart_daily_step_done';

const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const text = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : null);
const hasText = (step: DailyStep) => num(step.textIndex) !== null;

// ---------------------------------------------------------------- start instructions

const READING_TRANSFER: Readonly<Record<string, (step: DailyStep) => string>> = {
  block_speed_core: (s) => `Son çalıştığın tekniği kullan: metni ${num(s.visualGroupSize) ?? 2} kelimelik bloklar hâlinde görerek oku.`,
  column_speed_core: () => 'Sütunda kurduğun dikey göz akışını şimdi doğal metne aktar.',
  line_scan_core: () => 'Satır başından sonuna kurduğun düzenli göz akışını şimdi doğal metinde sürdür.',
  guided_pointer_reading: () => 'Pencereyle çalıştığın kelime gruplarını şimdi yardım olmadan doğal satırda görerek oku.',
  rhythm_reading_core: () => 'Ritimli okumada kurduğun akıcı tempoyu şimdi metronom olmadan sürdür.',
  speed_ladder_week3: () => 'Hız merdiveninde kurduğun kontrollü tempoyu şimdi yardım olmadan ve anlamı koruyarak sürdür.',
};

const BY_ID: Readonly<Record<string, (step: DailyStep) => string>> = {
  block_speed_core: (s) => `Ekrandaki kelimeleri ${num(s.visualGroupSize) ?? 2} kelimelik bölünmeyen bloklar hâlinde, tek tek seslendirmeden oku.`,
  guided_pointer_reading: () => 'Hareketli pencereyi izleyerek kelime gruplarını bölmeden soldan sağa oku.',
  column_speed_core: () => 'Kelime gruplarını sütun boyunca yukarıdan aşağıya düzenli göz sıçramalarıyla oku.',
  line_scan_core: () => 'Satır başından satır sonuna kadar oku; işaretler aşağı indiğinde yeni satıra geç.',
  speed_ladder_week3: () => 'Metni iki kez oku; ikinci okumada verilen daha hızlı tempoyu, anlamı koruyarak sürdür.',
  prev_day_wordhunt: () => 'Metni okumadan, yalnız yukarıda gösterilen kelimeleri sırasıyla ve hızlıca bul.',
  automatic_word_recognition: () => 'Gösterilen kelimeyi dikkatle gör; ardından doğru seçeneği hızlıca işaretle.',
  reading_dual_task: () => 'Gösterilen sayıyı aklında tut; hedef kelimeyi gördüğünde boşluk tuşuna bas.',
  first_phase_motion_dual: () => 'Hareketi gözlerinle baştan sona izle; hedefleri ve aklında tutman istenen bilgiyi kaçırma.',
  reading_magnifier: () => 'Ortadaki kelimeyi gözden kaçırmadan benzer kelimeler arasındaki hedefi bul.',
  rhythm_reading_core: () => 'Metronomun ritmini izleyerek kelime gruplarını akıcı biçimde oku.',
  daily_reading_pulse: () => 'Metni yardım almadan, doğal hızında ve anlamını izleyerek oku.',
  validated_weekly_measurement: () => 'Metni yardım almadan ve doğal hızında oku; ardından soruları yalnız metne göre yanıtla.',
};

const EYE_TASKS: Readonly<Record<string, string>> = {
  count: 'Başını hiç oynatmadan, yalnız gözlerinle sana gösterilen hedef simgeyi say.',
  press: 'Başını hiç oynatmadan, yalnız gözlerinle hedef simgeyi izle; gördüğünde boşluk tuşuna bas.',
  dual: 'Başını hiç oynatmadan sayma hedefini gözlerinle say; diğer hedefte boşluk tuşuna bas.',
};

/** The closest reading step before the given position (other than the step itself). */
function earlierReadingStep(steps: readonly DailyStep[], position: number, self: DailyStep): DailyStep | null {
  for (let i = Math.min(position, steps.length) - 1; i >= 0; i -= 1) {
    const s = steps[i];
    if (s && s !== self && s.id !== self.id && s.group === 'reading') return s;
  }
  return null;
}

export function smartStepInstruction(step: DailyStep, plan: DailyPlan | null, position: number): string {
  const steps = Array.isArray(plan?.steps) ? plan!.steps : [];
  if (step.maintenancePractice === true) return 'Metni doğal hızında oku, ardından anlama sorularını yanıtla.';
  if (step.id === 'rhythm_reading_core') {
    const prev = earlierReadingStep(steps, position, step);
    if (prev && prev.id === 'guided_pointer_reading' && hasText(prev) && prev.textIndex === step.textIndex) {
      return 'Aynı metni şimdi ikinci kez, metronom ritmini izleyerek ve daha akıcı biçimde oku.';
    }
  }
  if (step.id === 'natural_text_transfer') {
    const prev = earlierReadingStep(steps, position, step);
    const rule = prev ? READING_TRANSFER[prev.id] : undefined;
    return rule ? rule(prev!) : 'Son çalıştığın okuma tekniğini şimdi yardım olmadan doğal metne aktar.';
  }
  if (step.mod === 'eye' && typeof step.eyeTaskMode === 'string' && EYE_TASKS[step.eyeTaskMode]) return EYE_TASKS[step.eyeTaskMode];
  const byId = BY_ID[step.id];
  if (byId) return byId(step);
  return typeof step.desc === 'string' && step.desc !== '' ? step.desc : 'Yönergeyi izle ve çalışmayı tamamla.';
}

// ---------------------------------------------------------------- route values

function put(key: string, value: unknown): void {
  const v = text(value);
  if (v === null) dailyEnv.session.remove(key);
  else dailyEnv.session.set(key, v);
}

/** Writes only a present value; an absent one keeps what an earlier step left. */
function keepOrPut(key: string, value: unknown): void {
  const v = text(value);
  if (v !== null) dailyEnv.session.set(key, v);
}

/** Opens a step: false (and nothing written) for a step without module or text. */
export function smartOpenDailyStep(step: DailyStep | null | undefined, plan: DailyPlan | null, position: number): boolean {
  if (!step || typeof step.mod !== 'string' || step.mod === '' || step.textUnavailable === true) return false;
  const p: DailyPlan = plan ?? { steps: [] };
  const eyeRhythm = num(p.eyeTrainingBpm) ?? num(p.eyeWpm);
  const baseTempo = num(p.trainingReadingWpm) ?? num(p.textWpm);

  put('smart_daily_step_name', step.id === 'block_speed_core' ? 'Standart Blok Okuma' : text(step.name) ?? 'Bugünkü çalışma');
  put('smart_daily_instruction', smartStepInstruction(step, p, position));
  put('smart_assessment_role', step.assessmentRole);
  put('smart_verified_reading_wpm', num(p.verifiedReadingWpm) ?? num(p.currentWpm) ?? 0);
  put('smart_training_reading_wpm', baseTempo ?? 0);
  put('smart_eye_training_bpm', eyeRhythm ?? 0);
  put('smart_eye_equivalent_wpm', num(p.eyeEquivalentWpm) ?? (eyeRhythm !== null ? eyeRhythm * 2 : 0));
  put('smart_eye_wpm', num(p.eyeWpm) ?? eyeRhythm);
  put('smart_training_cap', p.trainingCap);

  if (hasText(step)) {
    put('smart_text_wpm', num(step.textWpm) ?? baseTempo ?? 150);
    dailyEnv.session.set('smart_lock_text', '1');
    put('smart_text_index', step.textIndex);
    put('smart_daily_text_student_id', p.textStudentId);
    put('smart_daily_text_family', step.textFamily);
  } else {
    put('smart_text_wpm', baseTempo ?? num(step.textWpm) ?? 150);
    for (const k of ['smart_lock_text', 'smart_text_index', 'smart_daily_text_student_id', 'smart_daily_text_family']) dailyEnv.session.remove(k);
  }
  put('smart_maintenance_practice', step.maintenancePractice === true || step.repeatedPractice === true ? '1' : null);
  put('smart_visual_group_size', step.visualGroupSize);
  put('smart_column_words', step.columnWords);
  put('smart_pointer_mode', step.pointerMode);
  put('smart_pointer_strength', step.guideStrength);
  put('smart_rhythm_words_per_beat', step.rhythmWordsPerBeat);
  put('smart_tacho_mode', step.automaticityMode);
  put('smart_tacho_word_len', step.automaticityWordLen);
  put('smart_tacho_level_idx', step.automaticityLevelIdx);
  put('smart_wordhunt_mode', step.huntMode);
  put('smart_wordhunt_target_count', step.huntTargetCount);
  if (step.mod === 'eye') {
    keepOrPut('smart_eye_ex', step.eyeExId);
    put('smart_eye_duration', num(step.duration) ?? 60);
    put('smart_eye_bpm', num(step.bpm) ?? eyeRhythm ?? 60);
    keepOrPut('smart_eye_label', step.eyeName);
  }
  put('smart_eye_task_mode', step.eyeTaskMode);
  if (step.mod === 'linescan') {
    put('smart_line_scan_bpm', num(step.bpm) ?? 20);
    put('smart_line_scan_target_wpm', num(step.textWpm) ?? baseTempo ?? 120);
  } else {
    dailyEnv.session.remove('smart_line_scan_target_wpm');
  }

  dailyEnv.session.set(LOCKED_KEY, '1');
  smartSetStepDoneFlag(false);
  put('smart_daily_current_step_id', step.id);
  put('smart_daily_current_name', text(step.name) ?? 'Çalışma');
  put('smart_daily_current_group', step.group);
  return true;
}

export function smartSetStepDoneFlag(on: boolean): void {
  if (on) dailyEnv.session.set(STEP_DONE_KEY, '1');
  else dailyEnv.session.remove(STEP_DONE_KEY);
  try { globalThis.dispatchEvent?.(new CustomEvent(STEP_STATE_EVENT, { detail: { done: !!on, at: dailyEnv.now().getTime() } })); } catch { /* no event target */ }
}

export function stepDoneFlagRaised(): boolean {
  return dailyEnv.session.get(STEP_DONE_KEY) === '1';
}

interface HomeworkView { getActive?: () => unknown; capturedDay?: (studentId: string) => void }

function homeworkPeer(): HomeworkView | null {
  const h = (globalThis as { LXHomework?: HomeworkView }).LXHomework;
  return h && typeof h === 'object' ? h : null;
}

/** True on the programme route: a step is open and no homework assignment is active. */
export function lxMainProgramRouteActive(): boolean {
  let homework = false;
  try { homework = !!homeworkPeer()?.getActive?.(); } catch { homework = false; }
  return !homework && dailyEnv.session.get(LOCKED_KEY) === '1';
}

// ---------------------------------------------------------------- completing

interface SyncView { captureProgramDay?: (student: unknown, day: number, sessions: SessionRecord[], expectedStepIds: string[]) => unknown }
interface StudyTimeView { completeProgramDay?: (studentId: string, day: number) => unknown }

/**
 * Hands a completed day to the upload queue (which closes the day's study time); with
 * no queue present the study-time interval is still closed.
 */
export function handOverCompletedDay(student: StudentRecord, day: number, sessions: readonly SessionRecord[], plan: DailyPlan | null): void {
  if (!isDayCompleted(smartProgramAccess(student), day)) return;
  const stepIds = (plan?.steps ?? []).map((s) => s.id).filter((id) => typeof id === 'string' && id !== '');
  const g = globalThis as { LXProgressSync?: SyncView; LXStudyTime?: StudyTimeView };
  try {
    if (typeof g.LXProgressSync?.captureProgramDay === 'function') g.LXProgressSync.captureProgramDay(student, day, sessions.slice(), stepIds);
    else g.LXStudyTime?.completeProgramDay?.(String(student.id), day);
  } catch { /* the history hand-over of the student entry tries again */ }
}

export function reportDayToHomework(student: StudentRef): void {
  try { homeworkPeer()?.capturedDay?.(String(student.id ?? '')); } catch { /* the homework part reports its own faults */ }
}

export interface CompleteResult {
  plan: DailyPlan | null;
  steps: DailyStep[];
  done: Set<string>;
  nextIndex: number;
  next: DailyStep | null;
  dayCompleted: boolean;
  day: number;
}

export function firstUndone(steps: readonly DailyStep[], done: ReadonlySet<string>): number {
  return steps.findIndex((s) => !done.has(s.id));
}

/** Marks the open step done and finds the next; completes the day when none is left. */
export function smartCompleteAndFindNext(student: StudentRecord, sd: StudentData): CompleteResult {
  const day = smartGetSelectedDay(student);
  const plan = planFor(student, sd, day);
  const steps = plan?.steps ?? [];
  const done = smartMarkCurrentDone(student);
  const nextIndex = firstUndone(steps, done);
  let dayCompleted = false;
  if (nextIndex < 0 && steps.length > 1) {
    dayCompleted = smartMarkProgramDayComplete(student, day);
    handOverCompletedDay(student, day, sd.sessions ?? [], plan);
  }
  return { plan, steps, done, nextIndex, next: nextIndex >= 0 ? steps[nextIndex] : null, dayCompleted, day };
}

/** Closes the programme route (the last step is done, or a free exercise opens). */
export function closeProgramRoute(): void {
  dailyEnv.session.remove(LOCKED_KEY);
}

export { smartGetDone };
