// Dates and student keys embedded in record keys.

const pad2 = (n: number) => String(n).padStart(2, '0');

/** The local calendar day of the given time as dd.MM.yyyy. */
export function turkishShortDate(at: Date | number): string {
  const d = typeof at === 'number' ? new Date(at) : at;
  return `${pad2(d.getDate())}.${pad2(d.getMonth() + 1)}.${String(d.getFullYear()).padStart(4, '0')}`;
}

/** Today's local date in the Turkish short form (05.01.2026). */
export function smartTodayKey(now: () => Date | number = () => new Date()): string {
  return turkishShortDate(now());
}

export interface CalendarDay { day: number; month: number; year: number }

/**
 * Reads a Turkish short date; older keys wrote day and month without the leading zero,
 * so one or two digits are accepted. Impossible dates (31.02.2026) give null.
 */
export function parseTurkishShortDate(text: unknown): CalendarDay | null {
  if (typeof text !== 'string') return null;
  const m = /^(\d{1,2})\.(\d{1,2})\.(\d{4})$/.exec(text.trim());
  if (!m) return null;
  const day = Number(m[1]);
  const month = Number(m[2]);
  const year = Number(m[3]);
  if (month < 1 || month > 12 || day < 1) return null;
  const last = new Date(year, month, 0).getDate();
  if (day > last) return null;
  return { day, month, year };
}

/** The same day in the canonical two-digit form, or null for text that is not a date. */
export function canonicalTurkishDate(text: unknown): string | null {
  const d = parseTurkishShortDate(text);
  return d ? `${pad2(d.day)}.${pad2(d.month)}.${String(d.year).padStart(4, '0')}` : null;
}

/** Orders two calendar days: negative when a is earlier. */
export function compareCalendarDays(a: CalendarDay, b: CalendarDay): number {
  return a.year - b.year || a.month - b.month || a.day - b.day;
}

// Characters a key may keep as they are: ASCII letters, digits, underscore, hyphen and
// the Turkish letters in both cases. Every other run becomes one underscore.
const KEY_UNSAFE_RUN = /[^A-Za-z0-9_\-çÇğĞıİöÖşŞüÜ]+/gu;

/** The key form of an arbitrary text (used for ids when re-keying). */
export function studentKeyForm(text: string): string {
  return text.replace(KEY_UNSAFE_RUN, '_');
}

function present(v: unknown): v is string | number {
  return (typeof v === 'string' && v !== '') || (typeof v === 'number' && Number.isFinite(v));
}

/** The student part of per-student programme keys («sk»). */
export function smartStudentKey(student: { id?: unknown; name?: unknown } | null | undefined): string {
  const source = present(student?.id) ? String(student!.id) : present(student?.name) ? String(student!.name) : 'student';
  return studentKeyForm(source);
}

/** The student id as embedded in the closing-message keys («eid»). */
export function smartEncodedStudentId(id: unknown): string {
  return encodeURIComponent(String(id ?? ''));
}
