// Classification of session records. Stored records are of every age, so each rule
// reads fields defensively.
import type { SessionKind, SessionRecord } from './records';

export const LX_ASSESSMENT_MODULES: readonly string[] = Object.freeze([
  'Seviye Testi', 'Serbest Test', 'Hız-Anlama', 'Hız-Anlama Dengesi', 'Manuel Ölçüm', 'Manuel Olcum',
]);

export const LX_EYE_ATTENTION_MODULES: readonly string[] = Object.freeze([
  'Göz Egzersizi', 'Göz Egzersizleri', 'Schulte Tablosu', 'Alan Genişletme', 'Görme Genişliği',
  'Sakkad Hız Testi', 'Odak Genişletme', 'Büyüteç', 'Çift Görev', 'Kelime Hafızası',
  'Hareketli Çift Görev', 'Değişiklik Bulma', 'Dikkat Körlüğü', 'Flanker', 'Sembol Satır Tarama',
]);

export const LX_SELF_STUDY_READING_MODULES: readonly string[] = Object.freeze([
  'Bant Dorad', 'Blok Dorad', 'Pointer Dorad', 'Sütun Dorad', 'Geri Atlama', 'İç Sesi Azaltma',
  'Hız Merdiveni', 'Satır Tarama', 'Ritim Dorad', 'Doğal Metne Aktarım', 'Serbest Test',
  'Hız-Anlama', 'Hız-Anlama Dengesi',
]);

/** Kinds used by upload bundles; a stored record may carry one of them. */
export const LX_UPLOAD_SESSION_KINDS: readonly string[] = Object.freeze(['main_30', 'maintenance', 'free_activity']);

export function isAssessmentModule(module: unknown): boolean {
  return typeof module === 'string' && LX_ASSESSMENT_MODULES.includes(module);
}
export function isEyeAttentionModule(module: unknown): boolean {
  return typeof module === 'string' && LX_EYE_ATTENTION_MODULES.includes(module);
}
export function isSelfStudyReadingModule(module: unknown): boolean {
  return typeof module === 'string' && LX_SELF_STUDY_READING_MODULES.includes(module);
}

function toNumber(v: unknown): number | null {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (typeof v === 'string' && v.trim() !== '') {
    const n = Number(v);
    return Number.isFinite(n) ? n : null;
  }
  return null;
}

/** Comprehension as a whole percent; a value not above 1 is a fraction. */
export function normalizeComp(value: unknown): number | null {
  if (value === null || value === undefined) return null;
  const n = toNumber(value);
  if (n === null) return null;
  return n <= 1 ? Math.round(n * 100) : Math.round(n);
}

/** The record's comprehension: `comp` first, `comprehension` when `comp` is absent. */
export function sessionComprehension(record: SessionRecord | null | undefined): number | null {
  if (!record) return null;
  return normalizeComp(record.comp !== undefined ? record.comp : record.comprehension);
}

function wpmOf(record: SessionRecord): number {
  return toNumber(record.wpm) ?? 0;
}

function has(v: unknown): boolean {
  return v !== undefined && v !== null;
}

export function getSessionKind(record: SessionRecord | null | undefined): SessionKind | string {
  if (!record || typeof record !== 'object') return 'training';
  const wpm = wpmOf(record);
  const comp = sessionComprehension(record);
  // A pulse keeps its meaning even if an older save stored it under another kind.
  if (record.assessmentRole === 'pulse' && wpm > 0 && comp !== null) return 'assessment';
  if (typeof record.sessionKind === 'string' && record.sessionKind !== '') return record.sessionKind;
  if (isAssessmentModule(record.module) && wpm > 0
    && (normalizeComp(record.comp) !== null || normalizeComp(record.comprehension) !== null)) return 'assessment';
  if (isEyeAttentionModule(record.module) || has(record.eyeAccuracy) || has(record.attentionScore)) return 'eye_training';
  return 'training';
}

/** A typed-in baseline, or a level test taken while no validated reading existed. */
export function lxEnteredBaseline(record: SessionRecord | null | undefined): boolean {
  if (!record) return false;
  if (record.module === 'Manuel Ölçüm' || record.module === 'Manuel Olcum') return true;
  return record.module === 'Seviye Testi' && record.baselineMeasurement === true;
}
