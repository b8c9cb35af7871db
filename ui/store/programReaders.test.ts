import { afterEach, describe, expect, it } from 'vitest';
import { programReaders, setProgramReaders, storedCompletedSteps, storedSelectedDay } from './programReaders';

const ada = { id: 'öğr 12/ab', name: 'Ada' };
afterEach(() => { localStorage.clear(); setProgramReaders(null); });

describe('stored-value readers', () => {
  it.each([
    ['a stored choice', '7', null, 7],
    ['no choice: the day after the consecutive completed days', null, { version: 2, completed: { 1: '01.12.2026', 2: 'cloud', 4: 'legacy' } }, 3],
    ['an unreadable choice falls back the same way', 'yedi', { version: 2, completed: { 1: 'legacy' } }, 2],
    ['a choice out of range', '61', null, 1],
    ['a progress record of another version', null, { version: 1, completed: { 1: 'legacy' } }, 1],
  ])('selected day: %s', (_label, chosen, progress, day) => {
    if (chosen !== null) localStorage.setItem('smart_daily_selected_day_öğr_12_ab', chosen);
    if (progress) localStorage.setItem('smart_daily_program_progress_v2_öğr_12_ab', JSON.stringify(progress));
    expect(storedSelectedDay(ada)).toBe(day);
  });

  it('completed steps of a day, damaged values read as none', () => {
    localStorage.setItem('smart_daily_done_v2_öğr_12_ab_day_3', JSON.stringify(['block_speed_core', 5, 'block_speed_core', 'eye_count_v3_yatay']));
    localStorage.setItem('smart_daily_done_v2_öğr_12_ab_day_4', '{bozuk');
    expect(storedCompletedSteps(ada, 3)).toEqual(['block_speed_core', 'eye_count_v3_yatay']);
    expect(storedCompletedSteps(ada, 4)).toEqual([]);
  });

  it('installed readers replace the defaults one by one; an override wins for one call', () => {
    setProgramReaders({ selectedDay: () => 9 });
    expect(programReaders().selectedDay(ada)).toBe(9);
    expect(programReaders({ selectedDay: () => 12 }).selectedDay(ada)).toBe(12);
    localStorage.setItem('smart_daily_done_v2_öğr_12_ab_day_9', '["x"]');
    expect([...programReaders().completedSteps(ada, 9)]).toEqual(['x']);
    setProgramReaders(null);
    expect(programReaders().selectedDay(ada)).toBe(1);
  });
});
