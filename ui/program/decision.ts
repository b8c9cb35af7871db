// The adaptive reading decision. The verified speed moves only through a cycle of
// three reading pulses on different texts, by at most +10 % (+5 % unless all three
// were strongly understood) and −10 % per cycle; the day's working tempo follows the
// comprehension of the latest training readings. After day 30 the speed is frozen and
// may rise only in small, well-proven steps. Everything is recomputed from the
// session list; nothing here is stored.
import { getSessionKind, isPlainObject, normalizeComp, sessionComprehension, type SessionRecord } from '../store';
import {
  baselineFromValidated, getValidatedReadingSessions, inferRecentComp, lastMatching, lxMainProgramSession, smartRound5,
  SMART_MIN_READING_COMPREHENSION, toNumber, turkishLower, wpmOf, type GradeSpeedBand,
} from './levels';

// ---------------------------------------------------------------- one reading

export interface ReadingVerdict {
  accepted: boolean;
  retry: boolean;
  nextWpm: number;
  label: string;
  message: string;
  needsQuiz?: boolean;
}

const SUPPORT_LABEL = 'Anlama desteği';
const SUPPORT_MESSAGE = 'Sonucun kaydedildi. Sıradaki çalışmaya geçebilirsin.';

/** The verdict on one programme reading; below 70 % it is not accepted and never becomes a validated reading. */
export function smartInterpretReadingPerformance(wpm: unknown, comprehension: unknown): ReadingVerdict {
  const given = toNumber(wpm);
  const speed = Math.max(40, given === null || given === 0 ? 80 : given);
  const comp = normalizeComp(comprehension);
  if (comp === null) {
    return {
      accepted: false, retry: false, nextWpm: speed, needsQuiz: true,
      label: 'Anlama kontrolü bekleniyor',
      message: 'Çalışmanın kabul edilmesi için anlama sorularını tamamla.',
    };
  }
  if (comp < 50) return { accepted: false, retry: false, nextWpm: smartRound5(speed * 0.80), label: SUPPORT_LABEL, message: SUPPORT_MESSAGE, needsQuiz: false };
  if (comp < 60) return { accepted: false, retry: false, nextWpm: smartRound5(speed * 0.85), label: SUPPORT_LABEL, message: SUPPORT_MESSAGE, needsQuiz: false };
  if (comp < 70) return { accepted: false, retry: false, nextWpm: smartRound5(speed * 0.92), label: SUPPORT_LABEL, message: SUPPORT_MESSAGE, needsQuiz: false };
  if (comp < 80) {
    return {
      accepted: true, retry: false, nextWpm: smartRound5(speed), needsQuiz: false,
      label: 'Kabul — hızı koru',
      message: 'Anlama yeterli. Çalışma tamamlandı; hız şimdilik korunacak.',
    };
  }
  if (comp < 90) {
    return {
      accepted: true, retry: false, nextWpm: smartRound5(speed * 1.03), needsQuiz: false,
      label: 'Güçlü — küçük artış adayı',
      message: 'Anlama güçlü. Sonraki çalışma için en fazla %3 kontrollü artış önerilir.',
    };
  }
  return {
    accepted: true, retry: false, nextWpm: smartRound5(speed * 1.05), needsQuiz: false,
    label: 'Çok güçlü — artış adayı',
    message: 'Anlama çok güçlü. Ardışık ikinci güçlü sonuçla yeni hız doğrulanabilir.',
  };
}

// ---------------------------------------------------------------- reliable readings and the pulse cycle

const RELIABLE_MODULES = ['Serbest Test', 'Seviye Testi', 'Hız-Anlama', 'Manuel Ölçüm', 'Manuel Olcum'];

export type ReliableReading = SessionRecord & { comp: number };

const isDecisionRole = (s: SessionRecord) => s.assessmentRole === 'pulse' || s.assessmentRole === 'validation';

/** Validated timed readings, each with its comprehension as a whole percent. */
export function smartReliableReadingSessions(sessions: readonly SessionRecord[] | null | undefined): ReliableReading[] {
  return reliableFromValidated(getValidatedReadingSessions(sessions));
}

function reliableFromValidated(validated: readonly SessionRecord[]): ReliableReading[] {
  return validated
    .filter((s) => typeof s.module === 'string' && RELIABLE_MODULES.includes(s.module))
    .map((s) => ({ ...s, comp: sessionComprehension(s) as number }));
}

export interface PulseReading { wpm: number; comp: number; title: string }
export interface PulseCycle {
  cycleNo: number;
  readings: PulseReading[];
  firstAverage: number;
  rawWpm: number;
  verifiedWpm: number;
}
export interface PulseCycleState {
  verifiedWpm: number;
  completedCycles: number;
  completed: PulseCycle[];
  pending: PulseReading[];
  progress: number;
  firstAverage: number | null;
  validReadingCount: number;
}

/**
 * The three-reading cycle. Each title counts once, even when its first reading did not
 * reach 70 %; the third reading of a cycle weighs as much as the first two together.
 */
export function smartThreeDayPulseState(_student: unknown, sessions: readonly SessionRecord[] | null | undefined, startWpm?: unknown): PulseCycleState {
  return pulseStateFromValidated(getValidatedReadingSessions(sessions), startWpm);
}

function pulseStateFromValidated(validated: readonly SessionRecord[], startWpm: unknown): PulseCycleState {
  const met = new Set<string>();
  const counting: PulseReading[] = [];
  for (const s of validated) {
    if (!isDecisionRole(s)) continue;
    const key = typeof s.title === 'string' ? turkishLower(s.title.trim()) : '';
    if (!key || met.has(key)) continue;
    met.add(key);
    const comp = sessionComprehension(s) as number;
    if (comp >= SMART_MIN_READING_COMPREHENSION) counting.push({ wpm: wpmOf(s), comp, title: String(s.title) });
  }
  const start = toNumber(startWpm);
  let verified = Math.max(40, start === null || start === 0 ? 80 : start);
  const completed: PulseCycle[] = [];
  let k = 0;
  for (; k + 3 <= counting.length; k += 3) {
    const readings = counting.slice(k, k + 3);
    const firstAverage = (readings[0].wpm + readings[1].wpm) / 2;
    const raw = (firstAverage + readings[2].wpm) / 2;
    const upper = readings.every((r) => r.comp >= 85) ? 1.10 : 1.05;
    verified = smartRound5(Math.min(verified * upper, Math.max(verified * 0.90, raw)));
    completed.push({ cycleNo: completed.length + 1, readings, firstAverage: Math.round(firstAverage), rawWpm: Math.round(raw), verifiedWpm: verified });
  }
  const pending = counting.slice(k);
  return {
    verifiedWpm: verified,
    completedCycles: completed.length,
    completed,
    pending,
    progress: pending.length,
    firstAverage: pending.length === 2 ? Math.round((pending[0].wpm + pending[1].wpm) / 2) : null,
    validReadingCount: counting.length,
  };
}

export interface TrainingComprehensionState { comp: number | null; factor: number; count: number }

/** Mean comprehension of the last two training readings and the tempo factor it gives. */
export function smartTrainingComprehensionState(sessions: readonly SessionRecord[] | null | undefined): TrainingComprehensionState {
  const training = lastMatching(sessions, 2, (s) => lxMainProgramSession(s)
    && s.manual !== true
    && !isDecisionRole(s)
    && wpmOf(s) > 0
    && sessionComprehension(s) !== null
    && getSessionKind(s) !== 'assessment');
  if (!training.length) return { comp: null, factor: 1, count: 0 };
  const comp = Math.round(training.reduce((sum, s) => sum + (sessionComprehension(s) as number), 0) / training.length);
  const factor = comp < 60 ? 0.90 : comp < 70 ? 0.95 : comp < 80 ? 1.05 : 1.10;
  return { comp, factor, count: training.length };
}

// ---------------------------------------------------------------- the decision

export interface AdaptiveDecision {
  baselineWpm: number;
  latestWpm: number | null;
  latestComp: number;
  currentWpm: number;
  workWpm: number;
  comp: number;
  status: string;
  label: string;
  recommendation: string;
  speedUpAllowed: boolean;
  goodReadingCount: number;
  pulseCycle: PulseCycleState;
  trainingComp: number | null;
  maintenanceBaseWpm?: number;
  maintenanceSuperiorDecisions?: number;
  maintenanceApprovedSteps?: number;
}

interface Status { status: string; label: string; recommendation: string }

function firstStatus(baseline: number, reliable: readonly ReliableReading[]): Status {
  const latest = reliable[reliable.length - 1];
  if (!latest) {
    return { status: 'baseline_plan', label: 'Temel plan', recommendation: 'Başlangıç ölçümüne göre güvenli program uygulanır.' };
  }
  if (reliable.length === 1) {
    return {
      status: 'provisional_baseline', label: 'Başlangıç sonucu geçici',
      recommendation: 'İlk ölçüm kaydedildi. Hızın doğrulanması için aynı zorlukta farklı bir metinle ikinci ölçüm gerekir.',
    };
  }
  if (latest.comp < 70) {
    return {
      status: 'meaning_lock', label: 'Anlamayı koruma',
      recommendation: 'Okuma hızı yükselmiş görünüyor; ancak anlama %70 altında kaldığı için öncelik kontrollü ve anlamlı okumada.',
    };
  }
  const latestWpm = wpmOf(latest);
  if (latestWpm >= Math.max(baseline + 15, baseline * 1.10)) {
    if (reliable.filter((r) => r.comp >= 70).length >= 2) {
      return {
        status: 'new_speed_accepted', label: 'Yeni hız kabul edildi',
        recommendation: 'Son iki güvenilir ölçümde hız ve anlama birlikte yükseldi. Yeni hız, sonraki çalışmaların ana referansı olacak.',
      };
    }
    return {
      status: 'speed_up_candidate', label: 'Hız artırma adayı',
      recommendation: 'Hız ve anlama birlikte yükseldi. Yeni ölçüm doğrulanana kadar güvenli çalışma temposuyla devam edilecek.',
    };
  }
  if (latest.comp >= 85 && latestWpm >= baseline) {
    return { status: 'strong_meaning_push', label: 'Anlama güçlü', recommendation: 'Anlama güçlü olduğu için kontrollü hız artışıyla devam edilecek.' };
  }
  return {
    status: 'balanced_hold', label: 'Denge korunuyor',
    recommendation: 'Hız ve anlama dengesi korunur. Anlama %70 üstüne çıkmadan sert hız artışı yapılmaz.',
  };
}

const bandHigh = (band: Partial<GradeSpeedBand> | null | undefined) => (typeof band?.high === 'number' && Number.isFinite(band.high) ? band.high : null);

/** The verified speed, the working tempo and the status the student sees. `sessions` is the programme work. */
export function smartAdaptiveDecision(student: { baselineWpm?: unknown } | null | undefined, sessions: readonly SessionRecord[] | null | undefined, band?: Partial<GradeSpeedBand> | null): AdaptiveDecision {
  const validated = getValidatedReadingSessions(sessions);
  const baseline = baselineFromValidated(student, validated);
  const recentComp = inferRecentComp(sessions);
  const reliable = reliableFromValidated(validated);
  const latest = reliable[reliable.length - 1];
  const latestComp = latest ? latest.comp : recentComp;
  let { status, label, recommendation } = firstStatus(baseline, reliable);

  const pulse = pulseStateFromValidated(validated, baseline);
  const training = smartTrainingComprehensionState(sessions);
  const verified = Math.max(40, pulse.verifiedWpm);
  let work: number;
  let speedUpAllowed: boolean;

  const latestPulse = [...reliable].reverse().find(isDecisionRole);
  if (latestPulse && latestPulse.comp < 70) {
    work = smartRound5(verified * (latestPulse.comp < 60 ? 0.90 : 0.95));
    status = 'meaning_lock';
    label = 'Ölçüm döngüsü bekliyor';
    recommendation = 'Son Okuma Nabzı %70 anlama eşiğinin altında kaldı. Bu ölçüm üç günlük hız hesabına katılmadı ve çalışma temposu düşürüldü.';
    speedUpAllowed = false;
  } else {
    work = smartRound5(verified * training.factor);
    speedUpAllowed = pulse.completedCycles >= 1 && training.comp !== null && training.comp >= 70;
    if (pulse.progress === 1) {
      status = 'three_day_cycle_1';
      label = '3 günlük ölçüm: 1/3';
      recommendation = 'İlk güvenilir Okuma Nabzı kaydedildi. Ana hız değişmeden ikinci farklı metin sonucu bekleniyor.';
    } else if (pulse.progress === 2) {
      status = 'three_day_cycle_2';
      label = '3. ölçüm bekleniyor · 2/3';
      recommendation = `İlk ortalama ${pulse.firstAverage} KDK. Ana hız, üçüncü farklı metin ölçümü tamamlanınca güncellenecek.`;
    } else if (pulse.completedCycles >= 1) {
      status = 'three_day_cycle_complete';
      label = '3 günlük hız doğrulandı';
      recommendation = `Üç geçerli Okuma Nabzı tamamlandı. Yeni doğrulanmış hız ${verified} KDK; antrenman anlaması çalışma temposunu ayrıca düzenler.`;
    }
    if (training.comp !== null && training.comp < 70) {
      recommendation += ` Son antrenman anlaması %${training.comp}; ana hız korunarak çalışma temposu azaltıldı ve Pointer desteği öne alınacak.`;
    }
  }
  const high = bandHigh(band);
  work = Math.max(40, Math.min(high === null ? work : high + 20, work));

  return {
    baselineWpm: baseline,
    latestWpm: latest ? wpmOf(latest) : null,
    latestComp,
    currentWpm: verified,
    workWpm: work,
    comp: training.comp ?? latestComp,
    status, label, recommendation,
    speedUpAllowed,
    goodReadingCount: pulse.validReadingCount,
    pulseCycle: pulse,
    trainingComp: training.comp,
  };
}

// ---------------------------------------------------------------- maintenance

const integerDay = (s: SessionRecord) => (typeof s.dailyDay === 'number' && Number.isInteger(s.dailyDay) ? s.dailyDay : null);

/** Main-programme and maintenance work. Two days can be done on one date, so the stored day decides, not the date. */
export function splitMaintenanceWork(sessions: readonly SessionRecord[]): { main: SessionRecord[]; maintenance: SessionRecord[] } {
  const firstDayed = sessions.findIndex((s) => { const d = integerDay(s); return d !== null && d >= 1; });
  if (firstDayed >= 0) {
    const main: SessionRecord[] = [];
    const maintenance: SessionRecord[] = [];
    sessions.forEach((s, i) => {
      const d = integerDay(s);
      if (d !== null && d > 30) maintenance.push(s);
      else if ((d !== null && d >= 1) || i < firstDayed) main.push(s);
    });
    return { main, maintenance };
  }
  // Old records without a day: the first thirty distinct dates are the main programme.
  const dates = new Map<string, number>();
  for (const s of sessions) {
    const key = String(s.date ?? '');
    if (!dates.has(key)) dates.set(key, dates.size);
  }
  return {
    main: sessions.filter((s) => (dates.get(String(s.date ?? '')) ?? 0) < 30),
    maintenance: sessions.filter((s) => (dates.get(String(s.date ?? '')) ?? 0) >= 30),
  };
}

/**
 * After day 30: the speed of the main programme is kept; from day 41 every three
 * consecutive maintenance cycles at least 20 % above it allow one 3 % step.
 */
export function smartMaintenanceSpeedPolicy(student: { baselineWpm?: unknown } | null | undefined, sessions: readonly SessionRecord[] | null | undefined, band: Partial<GradeSpeedBand> | null | undefined, day: number, decision: AdaptiveDecision): AdaptiveDecision {
  if (!(typeof day === 'number' && day > 30)) return decision;
  const list = Array.isArray(sessions) ? sessions.filter(isPlainObject) as SessionRecord[] : [];
  const { main, maintenance } = splitMaintenanceWork(list);
  const mainDecision = main.length ? smartAdaptiveDecision(student, main, band) : decision;
  const base = Math.max(40, mainDecision.currentWpm || decision.currentWpm || 80);
  const cycle = smartThreeDayPulseState(student, maintenance, base);
  let superior = 0;
  for (let k = cycle.completed.length - 1; k >= 0; k -= 1) {
    if (cycle.completed[k].rawWpm >= base * 1.20) superior += 1;
    else break;
  }
  const approved = day >= 41 ? Math.floor(superior / 3) : 0;
  const high = bandHigh(band);
  const grown = base * 1.03 ** approved;
  const protectedWpm = smartRound5(high === null ? grown : Math.min(high + 20, grown));
  let status: Status;
  if (day <= 40) {
    status = {
      status: 'maintenance_hold', label: 'Koruma dönemi — hız sabit',
      recommendation: `31-40. günlerde doğrulanmış hız ${base} KDK olarak korunur; ölçümler artış kararı vermeden izlenir.`,
    };
  } else if (approved > 0) {
    status = {
      status: 'maintenance_minimal_increase', label: 'Kalıcı üstünlük doğrulandı',
      recommendation: "Koruma başlangıcına göre en az %20 yüksek üç ardışık hız kararı doğrulandı. Hız yalnızca %3'lük küçük basamakla güncellendi.",
    };
  } else {
    status = {
      status: 'maintenance_waiting', label: 'Koruma hızı sürüyor',
      recommendation: `Hız artışı için koruma başlangıcından en az %20 yüksek üç ardışık karar gerekir. ${base} KDK korunuyor.`,
    };
  }
  return {
    ...decision,
    currentWpm: protectedWpm,
    workWpm: protectedWpm,
    speedUpAllowed: approved > 0,
    maintenanceBaseWpm: base,
    maintenanceSuperiorDecisions: superior,
    maintenanceApprovedSteps: approved,
    ...status,
  };
}
