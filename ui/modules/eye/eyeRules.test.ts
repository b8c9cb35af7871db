import { describe, expect, it } from 'vitest';
import {
  EYE_EX, EMOJIS_LIST, buildEyeRecord, calculateEyeTaskScore, classifyEyeResponse, createEyeStimulusPlan, emptyEyeStats,
  eyeMinutesLabel, eyeModeLabel, eyeMovement, resolveEyeSettings, tallyEyeResponse, type StimulusRecord, type StimulusKind,
} from './eyeRules';
import { seeded } from './testRandom';

const round2 = (v: { x: number; y: number }) => ({ x: Math.round(v.x * 100) / 100, y: Math.round(v.y * 100) / 100 });

describe('movement paths', () => {
  it('lists the twelve paths in picker order with their categories', () => {
    expect(EYE_EX.map((m) => `${m.id}:${m.cat}`)).toEqual([
      'yatay:sakkad', 'dikey:sakkad', 'capraz:sakkad', 'raket:sakkad', 'piramit:sakkad', 'hex:sakkad',
      'daire:takip', 'sekiz:takip', 'spiral:takip', 'sutun:tarama', 'zigzag:tarama', 'sekizyon:germe',
    ]);
    expect(eyeMovement('nope').id).toBe('yatay');
    expect(new Set(EMOJIS_LIST).size).toBe(40);
  });

  // [id, p, b, x, y]
  const cases: [string, number, number, number, number][] = [
    ['yatay', 0, 0, 10, 50], ['yatay', 1.5, 1, 90, 50], ['yatay', 2, 2, 10, 50],
    ['dikey', 0, 0, 50, 10], ['dikey', 3, 3, 50, 90],
    ['capraz', 0, 0, 12, 12], ['capraz', 1, 1, 88, 88], ['capraz', 2, 2, 88, 12], ['capraz', 3, 3, 12, 88], ['capraz', 4, 4, 12, 12],
    ['raket', 0, 0, 10, 50], ['raket', 1, 1, 50, 50], ['raket', 2, 2, 90, 50], ['raket', 3, 3, 10, 50],
    ['piramit', 0, 0, 50, 10], ['piramit', 1, 1, 15, 88], ['piramit', 2, 2, 85, 88],
    ['hex', 0, 0, 90, 50], ['hex', 1, 1, 70, 82.91], ['hex', 3, 3, 10, 50], ['hex', 6, 6, 90, 50],
    ['daire', 0, 0, 88, 50], ['daire', 2, 2, 50, 88], ['daire', 4, 4, 12, 50], ['daire', 1.5, 1, 50 + 38 * Math.cos(Math.PI * 0.375), 50 + 38 * Math.sin(Math.PI * 0.375)],
    ['sekiz', 0, 0, 88, 50], ['sekiz', 1, 1, 50 + 38 * Math.SQRT1_2, 70], ['sekiz', 2, 2, 50, 50],
    ['spiral', 0, 0, 50, 50], ['spiral', 3, 3, 50, 59.5], ['spiral', 6, 6, 31, 50], ['spiral', 12, 12, 50, 50],
    ['sutun', 0, 0, 50, 8], ['sutun', 9, 9, 50, 89], ['sutun', 10, 10, 50, 8],
    ['zigzag', 0, 0, 15, 10], ['zigzag', 4, 4, 50, 26], ['zigzag', 17, 17, 85, 90], ['zigzag', 18, 18, 15, 10],
    ['sekizyon', 0, 0, 50, 10], ['sekizyon', 2, 2, 90, 50], ['sekizyon', 7, 7, 15, 10], ['sekizyon', 8, 8, 50, 10],
  ];
  it.each(cases)('%s at p=%s b=%s is at (%s, %s)', (id, p, b, x, y) => {
    expect(round2(eyeMovement(id).pos(p, b))).toEqual(round2({ x, y }));
  });
});

describe('task modes', () => {
  it('labels the three modes and any other value as the dual one', () => {
    expect([eyeModeLabel('count'), eyeModeLabel('press'), eyeModeLabel('dual'), eyeModeLabel('x'), eyeModeLabel(undefined)])
      .toEqual(['Hedefi say', 'Hedefte boşluğa bas', 'Say ve boşluğa bas', 'Say ve boşluğa bas', 'Say ve boşluğa bas']);
    expect([90, 120, 240, 360].map(eyeMinutesLabel)).toEqual(['1,5 dk', '2 dk', '4 dk', '6 dk']);
  });
});

function counts(plan: StimulusKind[]) {
  return { press: plan.filter((k) => k === 'press').length, count: plan.filter((k) => k === 'count').length };
}

function noAdjacentPress(plan: StimulusKind[]): boolean {
  for (let i = 1; i < plan.length; i += 1) if (plan[i] === 'press' && plan[i - 1] === 'press') return false;
  return plan[plan.length - 1] !== 'press';
}

describe('stimulus plan', () => {
  it('at 90/min for 120 s has 180 beats and 10–30 targets of each kind, over many seeds', () => {
    for (let seed = 1; seed <= 300; seed += 1) {
      for (const mode of ['count', 'press', 'dual'] as const) {
        const plan = createEyeStimulusPlan(mode, 180, seeded(seed), 120);
        expect(plan).toHaveLength(180);
        const c = counts(plan);
        if (mode !== 'press') expect(c.count).toBeGreaterThanOrEqual(10);
        if (mode !== 'press') expect(c.count).toBeLessThanOrEqual(30);
        if (mode !== 'count') { expect(c.press).toBeGreaterThanOrEqual(10); expect(c.press).toBeLessThanOrEqual(30); }
        if (mode === 'count') expect(c.press).toBe(0);
        if (mode === 'press') expect(c.count).toBe(0);
        expect(noAdjacentPress(plan)).toBe(true);
      }
    }
  });

  it('never puts press targets side by side across 120-second blocks, nor on the last beat', () => {
    // Long runs at several tempi: 360 s has three blocks; odd totals shift the block borders.
    let borderPresses = 0;
    for (let seed = 1; seed <= 400; seed += 1) {
      for (const [bpm, secs] of [[120, 360], [95, 240], [240, 360], [45, 180]] as const) {
        const total = Math.ceil((secs * bpm) / 60);
        const plan = createEyeStimulusPlan(seed % 2 ? 'press' : 'dual', total, seeded(seed * 7 + bpm), secs);
        expect(plan).toHaveLength(total);
        expect(noAdjacentPress(plan)).toBe(true);
        const border = Math.floor((120 / secs) * total);
        if (plan[border - 1] === 'press') borderPresses += 1;
      }
    }
    // The border case is actually met, so the rule across blocks is exercised.
    expect(borderPresses).toBeGreaterThan(50);
  });

  it('at 40/min for 90 s keeps the bounds; in dual mode at most ⌊capacity/2⌋ of each kind', () => {
    for (let seed = 1; seed <= 300; seed += 1) {
      const plan = createEyeStimulusPlan('dual', 60, seeded(seed), 90);
      const c = counts(plan);
      // 60 beats: reserve 15, capacity 45, so at most 22 each.
      expect(c.press).toBeGreaterThanOrEqual(10);
      expect(c.press).toBeLessThanOrEqual(22);
      expect(c.count).toBeGreaterThanOrEqual(10);
      expect(c.count).toBeLessThanOrEqual(22);
      expect(noAdjacentPress(plan)).toBe(true);
    }
  });

  it('refuses impossible input with its two messages', () => {
    const r = seeded(1);
    expect(() => createEyeStimulusPlan('other', 180, r)).toThrow('Geçersiz göz çalışma planı.');
    expect(() => createEyeStimulusPlan('dual', 1, r)).toThrow('Geçersiz göz çalışma planı.');
    expect(() => createEyeStimulusPlan('count', 0, r)).toThrow('Geçersiz göz çalışma planı.');
    expect(() => createEyeStimulusPlan('count', 20001, r)).toThrow('Geçersiz göz çalışma planı.');
    expect(() => createEyeStimulusPlan('count', Number.NaN, r)).toThrow('Geçersiz göz çalışma planı.');
    expect(() => createEyeStimulusPlan('count', 180, r, 0)).toThrow('Geçersiz göz çalışma süresi.');
    expect(() => createEyeStimulusPlan('count', 180, r, Number.POSITIVE_INFINITY)).toThrow('Geçersiz göz çalışma süresi.');
    expect(createEyeStimulusPlan('count', 1, r)).toHaveLength(1);
  });
});

describe('response classification', () => {
  const rec = (kind: StimulusKind, at: number, visible = true): StimulusRecord => ({ kind, at, visible, responded: false, inputHandled: false });
  const W = 600;

  it('credits a press early in the next beat to the unanswered target, up to the grace edge', () => {
    const prevAt = 1000;
    const curAt = prevAt + W;
    // [press time, expected kind]: at the grace edge still credited, a millisecond later not.
    for (const [now, kind] of [[curAt + W, 'hit'], [curAt + W + 1, 'wrong']] as const) {
      const prev = rec('press', prevAt);
      const cur = rec('other', curAt);
      const r = classifyEyeResponse(cur, prev, now, W, W);
      expect(r.kind).toBe(kind);
      if (r.kind === 'hit') { expect(r.transition).toBe(true); expect(r.reactionMs).toBeCloseTo(now - prevAt); }
    }
  });

  it('judges the second press in that beat against the current symbol and the third as a duplicate', () => {
    const stats = emptyEyeStats();
    const prev = rec('press', 0);
    const cur = rec('count', 600, false);
    for (const t of [650, 700, 750]) tallyEyeResponse(stats, classifyEyeResponse(cur, prev, t, 600, 600));
    expect(stats).toMatchObject({ hits: 1, background: 1, duplicates: 1, rawPresses: 3, wrong: 0, times: [650] });
    const visible = rec('other', 600);
    const s2 = emptyEyeStats();
    tallyEyeResponse(s2, classifyEyeResponse(visible, rec('count', 0), 700, 600, 600));
    expect(s2).toMatchObject({ wrong: 1, rawPresses: 1 });
  });

  it('credits a press target within the window and calls a press after it late; nothing before the symbol', () => {
    const on = rec('press', 100);
    expect(classifyEyeResponse(on, null, 100 + 500, 500, 500)).toEqual({ kind: 'hit', reactionMs: 500 });
    expect(on.responded).toBe(true);
    expect(classifyEyeResponse(on, null, 700, 500, 500).kind).toBe('duplicate');
    const slow = rec('press', 100);
    expect(classifyEyeResponse(slow, null, 601, 500, 500).kind).toBe('late');
    expect(slow.responded).toBe(false);
    expect(classifyEyeResponse(rec('press', 100), null, 99, 500, 500).kind).toBe('ignored');
    expect(classifyEyeResponse(null, null, 99, 500, 500).kind).toBe('ignored');
    const s = emptyEyeStats();
    tallyEyeResponse(s, { kind: 'ignored' });
    expect(s.rawPresses).toBe(0);
  });
});

describe('scores', () => {
  // [mode, count, guess, shown, hits, falseAlarms, expected]
  const cases: [string, number, number, number, number, number, Partial<ReturnType<typeof calculateEyeTaskScore>>][] = [
    ['count', 0, 0, 0, 0, 0, { targetAccuracy: 100, attentionScore: 100, reactionAccuracy: null }],
    ['count', 0, 3, 0, 0, 0, { targetAccuracy: 0, attentionScore: 0 }],
    ['count', 12, 24, 0, 0, 0, { targetAccuracy: 0 }],
    ['count', 20, 18, 0, 0, 0, { targetAccuracy: 90, attentionScore: 90 }],
    // F1: 2·15 / (20 + 15 + 5) = 75; precision 15/20 = 75; raw 15/20 = 75.
    ['press', 0, 0, 20, 15, 5, { targetAccuracy: null, rawReactionAccuracy: 75, responsePrecision: 75, reactionAccuracy: 75, attentionScore: 75 }],
    ['press', 0, 0, 20, 0, 0, { rawReactionAccuracy: 0, responsePrecision: 0, reactionAccuracy: 0 }],
    ['press', 0, 0, 10, 10, 0, { reactionAccuracy: 100, responsePrecision: 100 }],
    // Hits above the shown targets are capped.
    ['press', 0, 0, 10, 14, 0, { reactionAccuracy: 100, rawReactionAccuracy: 100 }],
    ['dual', 20, 20, 0, 0, 0, { targetAccuracy: 100, reactionAccuracy: null, attentionScore: null }],
    ['dual', 20, 18, 20, 15, 5, { targetAccuracy: 90, reactionAccuracy: 75, attentionScore: 83 }],
  ];
  it.each(cases)('%s count %s guess %s shown %s hits %s wrong %s', (mode, c, g, s, h, f, want) => {
    expect(calculateEyeTaskScore(mode, c, g, s, h, f)).toMatchObject(want);
  });
});

describe('settings when the screen opens', () => {
  const routeOf = (values: Record<string, string>) => (k: string) => values[k] ?? null;

  it('free use: count mode on the first path, tempo from the eye speed', () => {
    expect(resolveEyeSettings(null, routeOf({ smart_eye_wpm: '105' }))).toMatchObject({
      locked: false, programmeLocked: false, exId: 'yatay', mode: 'count', bpm: 105, duration: 120, title: 'Yatay Sakkad',
    });
    expect(resolveEyeSettings(null, routeOf({ smart_eye_wpm: '10.5' })).bpm).toBe(90);
    // An eye movement without the lock flag does not lock the run.
    expect(resolveEyeSettings(null, routeOf({ smart_eye_ex: 'hex' })).locked).toBe(false);
  });

  it('programme: the step fixes movement, mode, beat, duration and title; odd values fall back', () => {
    const route = { smart_daily_locked: '1', smart_eye_ex: 'zigzag', smart_eye_task_mode: 'press', smart_eye_bpm: '115', smart_eye_duration: '180', smart_eye_label: 'Göz Hazırlığı · Hedefte boşluğa bas' };
    expect(resolveEyeSettings(null, routeOf(route))).toMatchObject({
      programmeLocked: true, locked: true, exId: 'zigzag', mode: 'press', bpm: 115, duration: 180, title: 'Göz Hazırlığı · Hedefte boşluğa bas',
    });
    expect(resolveEyeSettings(null, routeOf({ smart_daily_locked: '1', smart_eye_ex: 'nope', smart_eye_duration: '60', smart_eye_bpm: 'x' })))
      .toMatchObject({ exId: 'yatay', mode: 'dual', bpm: 90, duration: 120, title: 'Yatay Sakkad' });
  });

  it('homework comes first and a beat under 40 is not taken', () => {
    const hw = { code: 'eye', eyeExId: 'dikey', eyeTaskMode: 'count', eyeBpm: 140, eyeDurationSeconds: 240 };
    expect(resolveEyeSettings(hw, routeOf({ smart_daily_locked: '1', smart_eye_ex: 'hex' }))).toMatchObject({
      homework: true, locked: true, exId: 'dikey', mode: 'count', bpm: 140, duration: 240,
    });
    expect(resolveEyeSettings({ code: 'eye', eyeBpm: 30 }, routeOf({ smart_eye_wpm: '80' }))).toMatchObject({ exId: 'yatay', mode: 'dual', bpm: 80, duration: 120 });
    // Homework of another exercise is not this screen's.
    expect(resolveEyeSettings({ code: 'rsvp' }, routeOf({})).locked).toBe(false);
  });
});

describe('the saved record', () => {
  const base = {
    title: 'Yatay Sakkad', exId: 'yatay', bpm: 90, duration: 120, elapsedMs: 120_004, windowMs: 60000 / 90, graceMs: 60000 / 90,
    speedRule: 'manual' as const,
  };
  it('a dual run carries both scores and every press counter', () => {
    const stats = { count: 20, shown: 20, hits: 15, wrong: 5, late: 1, duplicates: 2, background: 3, rawPresses: 26, times: [400, 500] };
    const r = buildEyeRecord({ ...base, mode: 'dual', stats, guess: 18 }, Date.UTC(2026, 10, 5, 9));
    expect(r).toMatchObject({
      module: 'Göz Egzersizi', title: 'Yatay Sakkad · Say ve boşluğa bas', wpm: 0, comp: null, completed: true, completionOnly: false,
      eyeTaskMode: 'dual', scoreVersion: 'eye_dual_v5', eyeAccuracy: 83, attentionScore: 83, targetAccuracy: 90, reactionAccuracy: 75,
      targetCount: 20, targetGuess: 18, reactionTargetCount: 20, reactionHits: 15, falseAlarms: 5, missedTargets: 5,
      totalPresses: 26, rawPresses: 26, lateResponses: 1, duplicatePresses: 2, backgroundPresses: 3, targetRecall: 75, responsePrecision: 75,
      responseRule: 'memory_target_transition_credit_v1', averageReactionMs: 450, reactionWindowMs: 60000 / 90, transitionGraceMs: 60000 / 90,
      duration: 120, elapsedSeconds: 120, durationCompleted: true, bpm: 90, exId: 'yatay', stimulusPlanVersion: 'bounded_nonadjacent_press_v4',
      eyeSpeedRule: 'manual', color: '#38bdf8', date: '05.11.2026',
    });
  });
  it('a count run leaves the press fields empty; a press run the counting ones', () => {
    const stats = { ...emptyEyeStats(), count: 12 };
    const c = buildEyeRecord({ ...base, mode: 'count', stats, guess: null }, 1);
    expect(c).toMatchObject({ targetGuess: 0, targetAccuracy: 0, reactionAccuracy: null, reactionHits: null, totalPresses: null, averageReactionMs: null, attentionScore: 0 });
    const p = buildEyeRecord({ ...base, mode: 'press', stats: { ...emptyEyeStats(), shown: 10, hits: 10, times: [300] }, guess: null }, 1);
    expect(p).toMatchObject({ targetCount: null, targetGuess: null, targetAccuracy: null, reactionAccuracy: 100, missedTargets: 0, attentionScore: 100 });
  });
});
