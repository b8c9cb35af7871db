import { afterEach, describe, expect, it } from 'vitest';
import { frameHooks } from './ActivityPage';
import { installExposureHook } from './dailyWiring';

afterEach(() => {
  frameHooks.onExercisePhase = null;
  localStorage.clear();
  sessionStorage.clear();
});

describe('exposure hook of the activity frame', () => {
  it('records the open step\'s text when an exercise starts running', () => {
    installExposureHook();
    for (const [k, v] of Object.entries({ smart_daily_locked: '1', smart_lock_text: '1', smart_daily_text_student_id: 's9', smart_daily_text_family: 'aile-ay' })) sessionStorage.setItem(k, v);
    frameHooks.onExercisePhase!('free', 'reading');
    frameHooks.onExercisePhase!('free', 'running');
    expect(JSON.parse(localStorage.getItem('lx_daily_text_exposure:s9')!)).toEqual(['aile-ay']);
  });

  it('leaves a hook that is already installed alone', () => {
    const own = () => {};
    frameHooks.onExercisePhase = own;
    installExposureHook();
    expect(frameHooks.onExercisePhase).toBe(own);
  });
});
