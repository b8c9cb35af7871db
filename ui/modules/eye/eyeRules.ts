// Rules of the eye exercise that need no screen: the movement paths, the symbol pool,
// the task modes, the stimulus plan, the response classification, the scores, the
// settings a run opens with and the record it saves.
import { turkishShortDate } from '../../store';

export type EyeCategory = 'sakkad' | 'takip' | 'tarama' | 'germe';
export type EyeTaskMode = 'count' | 'press' | 'dual';
export type StimulusKind = 'count' | 'press' | 'other';

export interface EyeMovement {
  id: string;
  cat: EyeCategory;
  icon: string;
  name: string;
  /** Centre of the symbol in per cent of the stage (x of the width, y of the height, y downwards). */
  pos(p: number, b: number): { x: number; y: number };
}

const TAU = Math.PI * 2;
const mod = (n: number, m: number) => ((n % m) + m) % m;
const cycle = <T,>(list: readonly T[], b: number): T => list[mod(Math.floor(b), list.length)];

const CAPRAZ = [[12, 12], [88, 88], [88, 12], [12, 88]] as const;
const PIRAMIT = [[50, 10], [15, 88], [85, 88]] as const;
const SEKIZYON = [[50, 10], [85, 10], [90, 50], [85, 90], [50, 90], [15, 90], [10, 50], [15, 10]] as const;
const at = ([x, y]: readonly [number, number]) => ({ x, y });

const MOVEMENTS: EyeMovement[] = [
  { id: 'yatay', cat: 'sakkad', icon: '↔', name: 'Yatay Sakkad', pos: (_p, b) => ({ x: mod(b, 2) === 0 ? 10 : 90, y: 50 }) },
  { id: 'dikey', cat: 'sakkad', icon: '↕', name: 'Dikey Sakkad', pos: (_p, b) => ({ x: 50, y: mod(b, 2) === 0 ? 10 : 90 }) },
  { id: 'capraz', cat: 'sakkad', icon: '✕', name: 'Çapraz Sakkad', pos: (_p, b) => at(cycle(CAPRAZ, b)) },
  { id: 'raket', cat: 'sakkad', icon: '⟺', name: 'Raket 3 Nokta', pos: (_p, b) => ({ x: cycle([10, 50, 90], b), y: 50 }) },
  { id: 'piramit', cat: 'sakkad', icon: '△', name: 'Piramit Sakkad', pos: (_p, b) => at(cycle(PIRAMIT, b)) },
  {
    id: 'hex', cat: 'sakkad', icon: '⬡', name: 'Altıgen Sakkad',
    pos: (_p, b) => { const a = (mod(b, 6) / 6) * TAU; return { x: 50 + 40 * Math.cos(a), y: 50 + 38 * Math.sin(a) }; },
  },
  {
    id: 'daire', cat: 'takip', icon: '◯', name: 'Daire Takip',
    pos: (p) => { const a = (p / 8) * TAU; return { x: 50 + 38 * Math.cos(a), y: 50 + 38 * Math.sin(a) }; },
  },
  {
    id: 'sekiz', cat: 'takip', icon: '∞', name: 'Sonsuzluk Takip',
    pos: (p) => { const a = (p / 8) * TAU; return { x: 50 + 38 * Math.cos(a), y: 50 + 20 * Math.sin(2 * a) }; },
  },
  {
    id: 'spiral', cat: 'takip', icon: '🌀', name: 'Spiral',
    pos: (p) => {
      const a = (p / 12) * TAU;
      const r = Math.min(38, (mod(p, 12) / 12) * 38);
      return { x: 50 + r * Math.cos(a), y: 50 + r * Math.sin(a) };
    },
  },
  { id: 'sutun', cat: 'tarama', icon: '⬇', name: 'Sütun Tarama', pos: (_p, b) => ({ x: 50, y: 8 + mod(b, 10) * 9 }) },
  {
    id: 'zigzag', cat: 'tarama', icon: 'Z', name: 'Zigzag Tarama',
    pos: (_p, b) => ({ x: cycle([15, 50, 85], b), y: 10 + mod(Math.floor(b / 3), 6) * 16 }),
  },
  { id: 'sekizyon', cat: 'germe', icon: '✳', name: '8 Yön Germe', pos: (_p, b) => at(cycle(SEKIZYON, b)) },
];

export const EYE_EX: readonly EyeMovement[] = Object.freeze(MOVEMENTS.map((m) => Object.freeze(m)));

/** The row of a movement id; an unknown id gives the first row. */
export function eyeMovement(id: unknown): EyeMovement {
  return EYE_EX.find((m) => m.id === id) ?? EYE_EX[0];
}

/** The two paths on which the symbol glides without pausing between beats. */
export function isContinuousPath(id: string): boolean {
  return id === 'daire' || id === 'sekiz';
}

export const EMOJIS_LIST: readonly string[] = Object.freeze([
  '🐶', '🐱', '🐭', '🐹', '🐰', '🦊', '🐻', '🐼', '🦁', '🐯', '🐸', '🐧', '🦋', '🐢', '🦄', '🐙',
  '🍎', '🍊', '🍋', '🍇', '🍓', '🍒', '🍑', '🥝', '🥕', '🌽', '🥦', '🍄', '🌶️', '🥑', '🍆', '🥔',
  '⭐', '🌙', '🌈', '🔥', '💎', '🎈', '🎸', '🚀',
]);

export const EYE_MODES: readonly EyeTaskMode[] = ['count', 'press', 'dual'];

export function isEyeTaskMode(v: unknown): v is EyeTaskMode {
  return v === 'count' || v === 'press' || v === 'dual';
}

export function eyeModeLabel(mode: unknown): string {
  if (mode === 'count') return 'Hedefi say';
  if (mode === 'press') return 'Hedefte boşluğa bas';
  return 'Say ve boşluğa bas';
}

export function eyeInstruction(mode: unknown): string {
  if (mode === 'count') return 'Başını hiç oynatmadan, yalnız gözlerinle hedef simgeyi say. Süre sonunda toplamı yaz.';
  if (mode === 'press') return 'Başını hiç oynatmadan, yalnız gözlerinle hedef simgeyi izle; gördüğünde boşluk tuşuna bas. Diğer simgelerde bekle.';
  return 'Başını hiç oynatmadan sayma hedefini gözlerinle say; diğer hedef göründüğünde boşluk tuşuna bas.';
}

export const EYE_DURATIONS: readonly number[] = [90, 120, 180, 240, 360];
/** The durations a student can pick outside a locked run. */
export const EYE_FREE_DURATIONS: readonly number[] = [120, 240, 360];
export const EYE_BPM_MIN = 40;
export const EYE_BPM_MAX = 240;
export const EYE_BPM_STEP = 5;

/** "2 dk", "1,5 dk": minutes in Turkish number format with at most one decimal. */
export function eyeMinutesLabel(seconds: number): string {
  return `${(seconds / 60).toLocaleString('tr-TR', { maximumFractionDigits: 1 })} dk`;
}

export function beatLengthMs(bpm: number): number {
  return 60000 / bpm;
}

/** Fisher–Yates from the end with an injected random source. */
export function shuffleWith<T>(list: readonly T[], random: () => number): T[] {
  const out = list.slice();
  for (let i = out.length - 1; i > 0; i -= 1) {
    const j = Math.min(i, Math.max(0, Math.floor(random() * (i + 1))));
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}

export const INVALID_PLAN = 'Geçersiz göz çalışma planı.';
export const INVALID_DURATION = 'Geçersiz göz çalışma süresi.';
const BLOCK_SECONDS = 120;

/**
 * One entry per beat. Targets are drawn per 120-second block; press targets sit on beats
 * of one parity inside a block (so never on adjacent beats), a block after one ending in a
 * press target starts on the other parity, and the last beat of a run is never one.
 */
export function createEyeStimulusPlan(mode: unknown, slotCount: number, random: () => number, durationSeconds = 120): StimulusKind[] {
  const total = Math.ceil(slotCount);
  if (!isEyeTaskMode(mode) || !Number.isFinite(total) || total < (mode === 'dual' ? 2 : 1) || total > 20000) throw new Error(INVALID_PLAN);
  if (!Number.isFinite(durationSeconds) || durationSeconds <= 0) throw new Error(INVALID_DURATION);
  const duration = durationSeconds;
  const pick = (max: number) => Math.min(max - 1, Math.max(0, Math.floor(random() * max)));
  const shuffle = (list: number[]) => {
    for (let i = list.length - 1; i > 0; i -= 1) {
      const j = pick(i + 1);
      [list[i], list[j]] = [list[j], list[i]];
    }
    return list;
  };
  const plan: StimulusKind[] = [];
  for (let start = 0; start < duration; start += BLOCK_SECONDS) {
    const first = Math.floor((start / duration) * total);
    const end = Math.floor((Math.min(duration, start + BLOCK_SECONDS) / duration) * total);
    const size = Math.max(0, end - first);
    const capacity = Math.max(0, size - Math.ceil(size * 0.25));
    const upper = Math.min(30, mode === 'dual' ? Math.floor(capacity / 2) : capacity);
    const lower = Math.min(10, upper);
    const draw = () => lower + pick(upper - lower + 1);
    const countTargets = mode === 'press' ? 0 : draw();
    const pressTargets = mode === 'count' ? 0 : draw();
    const block: StimulusKind[] = new Array<StimulusKind>(size).fill('other');

    const lastBlock = start + BLOCK_SECONDS >= duration;
    const parity = plan.length > 0 && plan[plan.length - 1] === 'press' ? 1 : pick(2);
    const limit = lastBlock ? size - 1 : size;
    const candidates: number[] = [];
    for (let i = parity; i < limit; i += 2) candidates.push(i);
    shuffle(candidates);
    for (let k = 0; k < pressTargets && k < candidates.length; k += 1) block[candidates[k]] = 'press';

    const free: number[] = [];
    for (let i = 0; i < size; i += 1) if (block[i] === 'other') free.push(i);
    shuffle(free);
    for (let k = 0; k < countTargets && k < free.length; k += 1) block[free[k]] = 'count';
    for (const k of block) plan.push(k);
  }
  return plan;
}

// ---------------------------------------------------------------- responses

export interface StimulusRecord {
  kind: StimulusKind;
  visible: boolean;
  responded: boolean;
  inputHandled: boolean;
  at: number;
}

export type EyeResponse =
  | { kind: 'ignored' }
  | { kind: 'hit'; reactionMs: number; transition?: true }
  | { kind: 'duplicate' | 'late' | 'wrong' | 'blank' };

/**
 * Judges one press against the symbol on screen and the one before it. A press early in
 * the beat after an unanswered press target still counts for that target.
 */
export function classifyEyeResponse(current: StimulusRecord | null, previous: StimulusRecord | null, now: number, windowMs: number, graceMs: number): EyeResponse {
  if (!current || now < current.at) return { kind: 'ignored' };
  const delta = now - current.at;
  if (previous && previous.kind === 'press' && !previous.inputHandled && !previous.responded && delta <= graceMs && now >= previous.at) {
    previous.inputHandled = true;
    previous.responded = true;
    return { kind: 'hit', reactionMs: now - previous.at, transition: true };
  }
  if (current.inputHandled || current.responded) return { kind: 'duplicate' };
  current.inputHandled = true;
  if (current.kind === 'press') {
    if (delta <= windowMs) {
      current.responded = true;
      return { kind: 'hit', reactionMs: delta };
    }
    return { kind: 'late' };
  }
  return { kind: current.visible ? 'wrong' : 'blank' };
}

export interface EyeRunStats {
  count: number;
  shown: number;
  hits: number;
  wrong: number;
  late: number;
  duplicates: number;
  background: number;
  rawPresses: number;
  times: number[];
}

export function emptyEyeStats(): EyeRunStats {
  return { count: 0, shown: 0, hits: 0, wrong: 0, late: 0, duplicates: 0, background: 0, rawPresses: 0, times: [] };
}

/** Counts one classified press into the statistics. */
export function tallyEyeResponse(stats: EyeRunStats, r: EyeResponse): void {
  if (r.kind === 'ignored') return;
  stats.rawPresses += 1;
  if (r.kind === 'hit') { stats.hits += 1; stats.times.push(r.reactionMs); }
  else if (r.kind === 'wrong') stats.wrong += 1;
  else if (r.kind === 'late') stats.late += 1;
  else if (r.kind === 'duplicate') stats.duplicates += 1;
  else stats.background += 1;
}

// ---------------------------------------------------------------- scores

export interface EyeTaskScore {
  targetAccuracy: number | null;
  rawReactionAccuracy: number | null;
  responsePrecision: number | null;
  reactionAccuracy: number | null;
  attentionScore: number | null;
}

const whole = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export function calculateEyeTaskScore(mode: unknown, count: number, guess: number, shown: number, hits: number, falseAlarms: number): EyeTaskScore {
  const c = whole(count);
  const g = whole(guess);
  let targetAccuracy: number | null = null;
  if (mode !== 'press') {
    targetAccuracy = c > 0 ? Math.round(Math.max(0, 100 - (Math.abs(g - c) / c) * 100)) : g === 0 ? 100 : 0;
  }
  const targets = Math.max(0, Math.floor(whole(shown)));
  const correct = Math.min(targets, Math.max(0, Math.floor(whole(hits))));
  const wrong = Math.max(0, Math.floor(whole(falseAlarms)));
  let rawReactionAccuracy: number | null = null;
  let responsePrecision: number | null = null;
  let reactionAccuracy: number | null = null;
  if (mode !== 'count' && targets > 0) {
    rawReactionAccuracy = Math.round((correct / targets) * 100);
    responsePrecision = correct + wrong > 0 ? Math.round((correct / (correct + wrong)) * 100) : 0;
    reactionAccuracy = Math.round(((2 * correct) / (targets + correct + wrong)) * 100);
  }
  let attentionScore: number | null;
  if (mode === 'count') attentionScore = targetAccuracy;
  else if (mode === 'press') attentionScore = reactionAccuracy;
  else attentionScore = reactionAccuracy === null ? null : Math.round((targetAccuracy ?? 0) * 0.55 + reactionAccuracy * 0.45);
  return { targetAccuracy, rawReactionAccuracy, responsePrecision, reactionAccuracy, attentionScore };
}

// ---------------------------------------------------------------- settings

export interface EyeHomework { code?: unknown; eyeExId?: unknown; eyeTaskMode?: unknown; eyeBpm?: unknown; eyeDurationSeconds?: unknown }

export interface EyeSettings {
  /** Opened by the programme with its own eye settings. */
  programmeLocked: boolean;
  /** Opened by homework with its settings. */
  homework: boolean;
  locked: boolean;
  exId: string;
  /** The mode as given; an unknown one is refused when the run starts. */
  mode: string;
  bpm: number;
  duration: number;
  title: string;
}

const numberOf = (v: unknown): number | null => {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (typeof v === 'string' && v.trim() !== '') { const n = Number(v); return Number.isFinite(n) ? n : null; }
  return null;
};
const textOf = (v: unknown) => (typeof v === 'string' ? v.trim() : '');

/**
 * The settings a run opens with: homework first, then the programme's step, then the
 * free defaults. `route` reads a session-scoped value (null when absent or unreadable).
 */
export function resolveEyeSettings(homework: EyeHomework | null, route: (key: string) => string | null): EyeSettings {
  const read = (k: string) => { try { return route(k); } catch { return null; } };
  const hw = homework && homework.code === 'eye' ? homework : null;
  const programmeLocked = read('smart_daily_locked') === '1' && textOf(read('smart_eye_ex')) !== '';

  const exRaw = hw ? (textOf(hw.eyeExId) || 'yatay') : programmeLocked ? textOf(read('smart_eye_ex')) : 'yatay';
  const movement = eyeMovement(exRaw);

  const mode = hw ? (textOf(hw.eyeTaskMode) || 'dual') : programmeLocked ? (textOf(read('smart_eye_task_mode')) || 'dual') : 'count';

  let bpm: number;
  const hwBpm = hw ? numberOf(hw.eyeBpm) : null;
  if (hwBpm !== null && typeof hw?.eyeBpm === 'number' && hwBpm >= 40) bpm = hwBpm;
  else if (programmeLocked) {
    const n = numberOf(read('smart_eye_bpm'));
    bpm = n !== null && n > 0 ? n : 90;
  } else {
    const raw = textOf(read('smart_eye_wpm'));
    const n = /^\d+$/.test(raw) ? Number(raw) : 0;
    bpm = n > 0 ? n : 90;
  }

  let duration = hw ? numberOf(hw.eyeDurationSeconds) : programmeLocked ? (numberOf(read('smart_eye_duration')) ?? 120) : 120;
  if (duration === null || !EYE_DURATIONS.includes(duration)) duration = 120;

  const title = programmeLocked ? (textOf(read('smart_eye_label')) || movement.name) : movement.name;
  return { programmeLocked, homework: hw !== null, locked: programmeLocked || hw !== null, exId: movement.id, mode, bpm, duration, title };
}

/** Setup line: mode, minutes and tempo. */
export function eyeSummaryLine(mode: string, duration: number, bpm: number): string {
  return [eyeModeLabel(mode), eyeMinutesLabel(duration), `${bpm} ritim/dk`].join(' · ');
}

// ---------------------------------------------------------------- record

export interface EyeRunOutcome {
  mode: EyeTaskMode;
  title: string;
  exId: string;
  bpm: number;
  duration: number;
  elapsedMs: number;
  stats: EyeRunStats;
  /** The typed total; null when empty or not asked. */
  guess: number | null;
  windowMs: number;
  graceMs: number;
  speedRule: 'main_reference_lead_v1' | 'teacher_homework' | 'manual';
}

export const EYE_MODULE_NAME = 'Göz Egzersizi';

/** The session record of a finished run, saved at `now`. */
export function buildEyeRecord(o: EyeRunOutcome, now: number): Record<string, unknown> {
  const s = o.stats;
  const guess = o.guess ?? 0;
  const score = calculateEyeTaskScore(o.mode, s.count, guess, s.shown, s.hits, s.wrong);
  const counting = o.mode !== 'press';
  const pressing = o.mode !== 'count';
  const p = <T,>(v: T): T | null => (pressing ? v : null);
  const mean = s.times.length > 0 ? Math.round(s.times.reduce((a, b) => a + b, 0) / s.times.length) : null;
  return {
    id: now,
    date: turkishShortDate(now),
    module: EYE_MODULE_NAME,
    title: `${o.title} · ${eyeModeLabel(o.mode)}`,
    wpm: 0,
    comp: null,
    completed: true,
    completionOnly: false,
    eyeTaskMode: o.mode,
    scoreVersion: `eye_${o.mode}_v5`,
    eyeAccuracy: score.attentionScore,
    attentionScore: score.attentionScore,
    targetAccuracy: counting ? score.targetAccuracy : null,
    reactionAccuracy: pressing ? score.reactionAccuracy : null,
    targetCount: counting ? s.count : null,
    targetGuess: counting ? guess : null,
    reactionTargetCount: p(s.shown),
    reactionHits: p(s.hits),
    falseAlarms: p(s.wrong),
    missedTargets: p(Math.max(0, s.shown - s.hits)),
    totalPresses: p(s.rawPresses),
    rawPresses: p(s.rawPresses),
    lateResponses: p(s.late),
    duplicatePresses: p(s.duplicates),
    backgroundPresses: p(s.background),
    targetRecall: pressing ? score.rawReactionAccuracy : null,
    responsePrecision: pressing ? score.responsePrecision : null,
    responseRule: 'memory_target_transition_credit_v1',
    averageReactionMs: mean,
    reactionWindowMs: o.windowMs,
    transitionGraceMs: o.graceMs,
    duration: o.duration,
    elapsedSeconds: Math.round(o.elapsedMs / 1000),
    durationCompleted: true,
    bpm: o.bpm,
    exId: o.exId,
    stimulusPlanVersion: 'bounded_nonadjacent_press_v4',
    eyeSpeedRule: o.speedRule,
    color: '#38bdf8',
  };
}
