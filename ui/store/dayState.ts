// Key names and tolerant readers of the programme's per-student day-state values.
// The programme decides what the values mean; this only fixes their stored shape.
import { isPlainObject } from './records';

export const PROGRESS_KEY_PREFIX = 'smart_daily_program_progress_v2_';
export const SELECTED_DAY_KEY_PREFIX = 'smart_daily_selected_day_';
export const ACTIVE_DATE_KEY_PREFIX = 'smart_daily_active_date_';

export const smartProgressKey = (sk: string) => `${PROGRESS_KEY_PREFIX}${sk}`;
export const smartSelectedDayKey = (sk: string) => `${SELECTED_DAY_KEY_PREFIX}${sk}`;
export const smartActiveDateKey = (sk: string) => `${ACTIVE_DATE_KEY_PREFIX}${sk}`;
export const smartDoneKey = (sk: string, day: number) => `smart_daily_done_v2_${sk}_day_${day}`;
export const smartClosingKey = (eid: string, day: number) => `smart_daily_closing_v1_${eid}_day_${day}_complete`;

export interface ProgramProgress {
  version: 2;
  /** Day number as text → Turkish short date of completion, "legacy" or "cloud". */
  completed: Record<string, string>;
}

export function emptyProgramProgress(): ProgramProgress {
  return { version: 2, completed: {} };
}

/** Another version or a damaged `completed` reads as no completed days. */
export function parseProgramProgress(value: unknown): ProgramProgress {
  if (!isPlainObject(value) || value.version !== 2 || !isPlainObject(value.completed)) return emptyProgramProgress();
  const completed: Record<string, string> = {};
  for (const [day, mark] of Object.entries(value.completed)) {
    if (typeof mark === 'string' && mark !== '') completed[day] = mark;
  }
  return { version: 2, completed };
}

/** A completed-step list: only the text ids of an array count. */
export function parseStepList(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  const out: string[] = [];
  for (const id of value) if (typeof id === 'string' && id !== '' && !out.includes(id)) out.push(id);
  return out;
}
