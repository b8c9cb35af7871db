// What the statistics screen shows, computed from the student's session list alone:
// only programme work counts, and only its validated readings carry the speeds.
import { getSessionKind, normalizeComp, sessionComprehension, type SessionRecord } from '../store';
import {
  aggregateQuestionSkillStats, avg, getLevel, getReadingEfficiency, getValidatedReadingSessions,
  lxMainProgramSessions, wpmOf, type ReadingLevel,
} from '../program/levels';

export const STATS_COLORS = Object.freeze({
  blue: '#38bdf8', purple: '#a78bfa', green: '#34d399', orange: '#fb923c', red: '#ef4444',
  yellow: '#fbbf24', cyan: '#67e8f9', lime: '#a3e635', grey: '#94a3b8',
});

const MODULE_COLORS: Readonly<Record<string, string>> = {
  'Seviye Testi': STATS_COLORS.blue,
  'Bant Dorad': STATS_COLORS.purple,
  'Blok Dorad': STATS_COLORS.green,
  'Serbest Test': STATS_COLORS.orange,
  'Hız Merdiveni': STATS_COLORS.lime,
};

/** A session's own colour wins; otherwise its module's, else blue. */
export function sessionColor(s: SessionRecord): string {
  if (typeof s.color === 'string' && s.color.trim() !== '') return s.color;
  return (typeof s.module === 'string' && MODULE_COLORS[s.module]) || STATS_COLORS.blue;
}

// Older and internal module names as the student knows the exercises; stored names stay.
const DISPLAY_NAMES: Readonly<Record<string, string>> = {
  'Schulte Tablosu': 'Sayı Tablosu', Schulte: 'Sayı Tablosu',
  'Pointer Dorad': 'Rehberli Okuma', Pointer: 'Rehberli Okuma',
  'Ritim Dorad': 'Ritimli Okuma',
  Flanker: 'Ortadaki Oku Bul',
  'Sakkad Hız Testi': 'Bakış Hızı Testi',
  'Hareketli Çift Görev': 'Takip Et ve Hatırla',
  'Çift Görev': 'Kelimeyi Bul, Sayıyı Hatırla',
  'Dikkat Körlüğü': 'Sayıları Hatırla',
  'Doğal Metne Aktarım': 'Bağımsız Okuma',
  'Sembol Satır Tarama': 'Sembol Tarama',
  'Değişiklik Bulma': 'Değişikliği Bul',
};

export function displayModuleName(module: unknown): string {
  const name = typeof module === 'string' ? module : '';
  if (Object.prototype.hasOwnProperty.call(DISPLAY_NAMES, name)) return DISPLAY_NAMES[name];
  // Stored names keep their old word for reading ("Blok Dorad"); the student reads "Okuma".
  return name.replace(/\bDorad\b/g, 'Okuma');
}

export interface StatFigure { key: string; label: string; value: string; color: string }

export interface SkillTile { label: string; value: string; detail: string; color: string }

export interface Bar { wpm: number; height: number; color: string; last: boolean; title: string }

export interface HistoryRow {
  title: string;
  meta: string;
  /** "%80", "%" for a stored null, or null when the record has no `comp` field. */
  comp: string | null;
  kind: 'assessment' | 'eye_training' | 'other';
  value: string;
  color: string;
}

export interface StatsView {
  verifiedCount: number;
  trainingCount: number;
  eyeCount: number;
  level: ReadingLevel | null;
  figures: StatFigure[];
  skills: SkillTile[];
  bars: Bar[];
  history: HistoryRow[];
  /** Whether any programme work exists, for the empty screen's line. */
  anyProgramWork: boolean;
}

export const EMPTY_WITH_WORK = 'Çalışmalar kayıtlı; ancak henüz anlama sorulu doğrulanmış bir okuma ölçümü yok.';
export const EMPTY_NO_WORK = 'Henüz oturum kaydı yok.';
export const BAR_STRIP_PX = 80;
export const HISTORY_ROWS = 15;

const SKILLS: ReadonlyArray<{ category: string; label: string; color: string }> = [
  { category: 'ana_dusunce', label: 'Ana Düşünce', color: STATS_COLORS.orange },
  { category: 'besn1k', label: '5N1K (Ne/Neden)', color: STATS_COLORS.cyan },
];

const signed = (n: number) => (n > 0 ? `+${n}` : String(n));

/** The bar colour of an earlier reading: the same colour at about a third of its strength. */
export function fadedColor(color: string): string {
  return /^#[0-9a-f]{6}$/i.test(color) ? `${color}50` : color;
}

function present(v: unknown): string | null {
  if (v === undefined || v === null || v === '') return null;
  return String(v);
}

function historyRow(s: SessionRecord): HistoryRow {
  const kind = getSessionKind(s);
  const kindText = kind === 'assessment' ? 'Doğrulanmış ölçüm' : kind === 'eye_training' ? 'Göz/dikkat' : 'Antrenman';
  const date = typeof s.date === 'string' ? s.date : '';
  const hasComp = Object.prototype.hasOwnProperty.call(s, 'comp');
  // A fraction such as 0.8 is read as 80, as everywhere else comprehension is shown.
  const comp = hasComp ? `%${normalizeComp(s.comp) ?? ''}` : null;
  const color = sessionColor(s);
  if (kind === 'assessment') return { title: String(s.title ?? ''), meta: `${displayModuleName(s.module)} · ${kindText} · ${date}`, comp, kind, value: String(wpmOf(s)), color };
  if (kind === 'eye_training') {
    const score = present(s.attentionScore) ?? present(s.eyeAccuracy) ?? '-';
    return { title: String(s.title ?? ''), meta: `${displayModuleName(s.module)} · ${kindText} · ${date}`, comp, kind, value: `%${score}`, color };
  }
  return { title: String(s.title ?? ''), meta: `${displayModuleName(s.module)} · ${kindText} · ${date}`, comp, kind: 'other', value: 'Antrenman', color };
}

export function buildStatsView(sessions: readonly SessionRecord[] | null | undefined): StatsView {
  const program = lxMainProgramSessions(sessions);
  const verified = getValidatedReadingSessions(program);
  const trainingCount = program.filter((s) => getSessionKind(s) === 'training').length;
  const eyeCount = program.filter((s) => getSessionKind(s) === 'eye_training').length;
  const history = program.slice(-HISTORY_ROWS).reverse().map(historyRow);
  const skillStats = aggregateQuestionSkillStats(program);
  const skills = SKILLS.map(({ category, label, color }) => {
    const st = skillStats[category];
    const has = !!st && st.total > 0;
    return { label, color, value: has ? `%${st.pct}` : '–', detail: has ? `${st.correct} / ${st.total} doğru` : 'Henüz veri yok' };
  });
  if (!verified.length) {
    return { verifiedCount: 0, trainingCount, eyeCount, level: null, figures: [], skills, bars: [], history, anyProgramWork: program.length > 0 };
  }
  const speeds = verified.map(wpmOf);
  const last = verified[verified.length - 1];
  const lastWpm = speeds[speeds.length - 1];
  const average = Math.round(avg(speeds));
  const best = Math.max(...speeds);
  const trend = speeds.length > 1 ? lastWpm - speeds[speeds.length - 2] : 0;
  const comp = sessionComprehension(last);
  const efficiency = getReadingEfficiency(last);
  const figures: StatFigure[] = [
    { key: 'last', label: 'Son KDK', value: String(lastWpm), color: STATS_COLORS.blue },
    { key: 'average', label: 'Ortalama', value: String(average), color: STATS_COLORS.purple },
    { key: 'best', label: 'En İyi', value: String(best), color: STATS_COLORS.green },
    { key: 'trend', label: 'Trend', value: signed(trend), color: trend > 0 ? STATS_COLORS.green : trend < 0 ? STATS_COLORS.red : STATS_COLORS.grey },
    { key: 'comp', label: 'Son Anlama', value: `%${comp ?? '–'}`, color: comp !== null && comp >= 70 ? STATS_COLORS.green : STATS_COLORS.red },
    { key: 'efficiency', label: 'Okuma Verimi', value: efficiency === null ? '–' : String(efficiency), color: STATS_COLORS.yellow },
  ];
  const bars = verified.map((s, i) => {
    const wpm = speeds[i];
    const isLast = i === verified.length - 1;
    const color = sessionColor(s);
    return {
      wpm, last: isLast, title: String(s.title ?? ''),
      height: Math.max(4, (wpm / (best + 30)) * BAR_STRIP_PX),
      color: isLast ? color : fadedColor(color),
    };
  });
  return { verifiedCount: verified.length, trainingCount, eyeCount, level: getLevel(average), figures, skills, bars, history, anyProgramWork: true };
}
