import { afterEach, describe, expect, it } from 'vitest';
import { initialTextIndex, smartInitialGroupSize, smartInitialWpm, wrapIndex } from './route';
import { lockedTextPosition } from './controls';

const route = (values: Record<string, string>) => { for (const [k, v] of Object.entries(values)) sessionStorage.setItem(k, v); };
afterEach(() => sessionStorage.clear());

describe('route values', () => {
  it.each([
    [{ smart_text_wpm: '185' }, 185],
    [{ smart_text_wpm: '0' }, 150],
    [{ smart_text_wpm: '12.5' }, 150],
    [{ smart_text_wpm: 'hızlı' }, 150],
    [{}, 150],
  ])('text speed from %j is %i', (values, wpm) => {
    route(values);
    expect(smartInitialWpm('text', 150)).toBe(wpm);
  });

  it('reads the eye speed from its own key', () => {
    route({ smart_text_wpm: '200', smart_eye_wpm: '90' });
    expect(smartInitialWpm('eye', 60)).toBe(90);
  });

  it('takes the group size only in programme mode', () => {
    route({ smart_visual_group_size: '4' });
    expect(smartInitialGroupSize('smart_visual_group_size', 3)).toBe(3);
    route({ smart_daily_locked: '1' });
    expect(smartInitialGroupSize('smart_visual_group_size', 3)).toBe(4);
    route({ smart_visual_group_size: '-2' });
    expect(smartInitialGroupSize('smart_visual_group_size', 3)).toBe(3);
  });

  it('opens the locked position modulo the list, and 0 when the text is not locked', () => {
    route({ smart_daily_locked: '1', smart_lock_text: '1', smart_text_index: '7' });
    expect(lockedTextPosition(5)).toBe(2);
    expect(initialTextIndex()).toBe(7);
    route({ smart_text_index: 'yok' });
    expect(lockedTextPosition(5)).toBe(0);
    expect(lockedTextPosition(0)).toBeNull();
    route({ smart_lock_text: '0', smart_text_index: '3' });
    expect(lockedTextPosition(5)).toBeNull();
    expect(initialTextIndex()).toBe(0);
  });

  it('wraps negative positions into the list', () => {
    expect(wrapIndex(-1, 5)).toBe(4);
    expect(wrapIndex(12, 5)).toBe(2);
  });
});
