// Texts as reading screens use them.
import { getReadingModuleTexts, isGradeKey, type ListedText } from '../../content';
import type { CustomTextRecord, StudentData, StudentRecord } from '../../store';

export function moduleTexts(grade: string, customTexts: CustomTextRecord[] | undefined, student: StudentRecord | null | undefined, sd: StudentData | null | undefined): ListedText[] {
  try { return getReadingModuleTexts(grade, customTexts ?? [], student ?? null, sd ?? null); } catch { return []; }
}

/** The band a session of this text records: the text's own band when it has one. */
export function sessionGrade(text: ListedText | null | undefined, fallback: string): string {
  const g = text?.gradeKey;
  return isGradeKey(g) ? g : fallback;
}

export function paragraphs(text: { lines?: unknown } | null | undefined): string[] {
  return Array.isArray(text?.lines) ? (text!.lines as unknown[]).filter((l): l is string => typeof l === 'string' && l.trim() !== '') : [];
}
