// Grade bands of the library and how a school year maps onto them.

import { GRADE_KEYS, type GradeKey } from './types';

export const ALL_GRADES = 'all';

export function isGradeKey(value: unknown): value is GradeKey {
  return typeof value === 'string' && (GRADE_KEYS as readonly string[]).includes(value);
}

/** "4-5. Sınıf", "8. Sınıf", "Tüm Sınıflar" for "all", and "<g>. Sınıf" for any other custom grade. */
export function gradeLabel(grade: unknown): string {
  if (grade === ALL_GRADES) return 'Tüm Sınıflar';
  return `${String(grade ?? '')}. Sınıf`;
}

/** The band of a school year 4 to 8; null for anything else. */
export function gradeKeyForYear(year: unknown): GradeKey | null {
  const y = typeof year === 'string' && year.trim() !== '' ? Number(year) : year;
  if (y === 4 || y === 5) return '4-5';
  if (y === 6 || y === 7) return '6-7';
  if (y === 8) return '8';
  return null;
}

/** The year that stands for a band where only the band is known; null for an unknown band. */
export function yearForGradeKey(grade: unknown): number | null {
  if (grade === '4-5') return 4;
  if (grade === '6-7') return 6;
  if (grade === '8') return 8;
  return null;
}

/** The band a library lookup uses: "8" and "6-7" by name, anything else "4-5". */
export function libraryBand(grade: unknown): GradeKey {
  return grade === '8' || grade === '6-7' ? grade : '4-5';
}
