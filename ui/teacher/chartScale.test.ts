import { describe, expect, it } from 'vitest';
import { linePath, niceAxis, place } from './chartScale';

describe('chart geometry', () => {
  it('covers the values with round steps', () => {
    const cases: Array<[number[], { floor?: number; ceil?: number }, number, number, number[]]> = [
      [[143, 211, 187], {}, 140, 220, [140, 160, 180, 200, 220]],
      [[72, 95], { floor: 0, ceil: 100 }, 0, 100, [0, 50, 100]],
      [[], {}, 0, 1, [0, 0.5, 1]],
      [[120], {}, 120, 121, [120, 120.5, 121]],
    ];
    for (const [values, opts, min, max, ticks] of cases) {
      const a = niceAxis(values, opts);
      expect([a.min, a.max]).toEqual([min, max]);
      expect(a.ticks).toEqual(ticks);
      for (const v of values) { expect(v).toBeGreaterThanOrEqual(a.min); expect(v).toBeLessThanOrEqual(a.max); }
    }
  });

  it('places values and breaks the line at a missing day', () => {
    expect(place(150, { min: 100, max: 200 }, 300, 100)).toBe(200);
    expect(linePath([{ x: 0, y: 10 }, { x: 10, y: 20 }, { x: 20, y: null }, { x: 30, y: 5 }, { x: 40, y: 6 }]))
      .toBe('M0.0 10.0L10.0 20.0M30.0 5.0L40.0 6.0');
  });
});
