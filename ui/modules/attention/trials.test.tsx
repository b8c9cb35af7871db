import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { ModuleSession } from '../../store';
import { mulberry32 } from './shuffle';
import {
  BLINK_LETTERS, blinkGained, blinkProgress, buildBlinkRound, flankerSigns, flankerTrial, meanRounded,
} from './trialRules';
import { ReadingFlankerModule } from './Flanker';
import { AttentionBlinkModule } from './NumberRecall';
import { button, click, draw, fixEnv, press, type FixedEnv } from './testKit';

describe('number recall rules', () => {
  it('builds streams with n distinct digits at positions 3 … 14, letters elsewhere, places 18 … 81', () => {
    const random = mulberry32(4);
    for (let k = 0; k < 200; k += 1) {
      const level = 1 + (k % 6);
      const r = buildBlinkRound(level, random);
      expect(r.n).toBe(Math.min(5, Math.max(2, level)));
      expect(r.items).toHaveLength(16);
      const at = r.items.flatMap((it, i) => (it.digit ? [i] : []));
      expect(at).toHaveLength(r.n);
      for (const i of at) expect(i >= 2 && i <= 13).toBe(true);
      expect(r.items.filter((it) => it.digit).map((it) => it.char)).toEqual(r.targets);
      expect(new Set(r.targets).size).toBe(r.n);
      for (const it of r.items) {
        if (!it.digit) expect(BLINK_LETTERS).toContain(it.char);
        expect(it.x >= 18 && it.x <= 81 && it.y >= 18 && it.y <= 81).toBe(true);
      }
    }
  });

  it('scores digits in place and moves the level by its streak rule', () => {
    expect(blinkGained(['3', '5', '7'], ['5', '3', '7'])).toBe(1);
    const cases: Array<[number, number, boolean, { level: number; streak: number }]> = [
      [2, 0, false, { level: 2, streak: 0 }], // an imperfect round at level 2 keeps level 2
      [4, 1, false, { level: 3, streak: 0 }],
      [2, 0, true, { level: 2, streak: 1 }],
      [2, 1, true, { level: 3, streak: 0 }], // two perfect rounds raise the level
      [5, 1, true, { level: 5, streak: 2 }], // two perfect rounds at level 5 keep level 5
      [5, 2, true, { level: 5, streak: 3 }],
    ];
    for (const [level, streak, perfect, want] of cases) expect(blinkProgress(level, streak, perfect)).toEqual(want);
  });
});

describe('flanker trials', () => {
  it('balance directions and flanks by chance and take the sign type from the trial number', () => {
    const random = mulberry32(21);
    let left = 0;
    let same = 0;
    const N = 6000;
    for (let r = 0; r < N; r += 1) {
      const t = flankerTrial(r, random);
      if (t.target === 'left') left += 1;
      if (t.flank === t.target) same += 1;
      expect(t.sign).toBe(['arrow', 'triangle', 'word'][r % 3]);
    }
    expect(Math.abs(left / N - 0.5)).toBeLessThan(0.03);
    expect(Math.abs(same / N - 0.5)).toBeLessThan(0.03);
    expect(flankerSigns({ target: 'left', flank: 'right', sign: 'triangle' })).toEqual(['▶', '▶', '◀', '▶', '▶']);
    expect(flankerSigns({ target: 'right', flank: 'right', sign: 'word' })).toEqual(['SAĞ', 'SAĞ', 'SAĞ', 'SAĞ', 'SAĞ']);
    expect(meanRounded([])).toBeNull();
  });
});

describe('the flanker screen', () => {
  let env: FixedEnv;
  beforeEach(() => { env = fixEnv(3); });
  afterEach(() => { env.restore(); document.body.innerHTML = ''; });

  const middle = (host: HTMLElement) => host.querySelector('.lx-flanker-target')?.textContent ?? null;
  const RIGHT = new Set(['→', '▶', 'SAĞ']);

  it('times answers from the frame that drew the trial, ignores repeats and answers before the trial shows, and saves', () => {
    const saved: ModuleSession[] = [];
    const v = draw(<ReadingFlankerModule setMod={() => {}} addSession={(r) => saved.push(r)} />);
    click(v.host, 'Başla');
    // Not drawn yet: an early key does nothing.
    expect(middle(v.host)).toBeNull();
    press('ArrowLeft');
    for (let trial = 0; trial < 36; trial += 1) {
      env.frames(1);
      const sign = middle(v.host)!;
      expect(v.host.querySelectorAll('.lx-flanker-card span')).toHaveLength(5);
      env.advance(300);
      const right = RIGHT.has(sign);
      // Trials 0–5 answered wrong (by the button), the rest right by key; a repeat never counts.
      if (trial < 6) act(() => button(v.host, right ? '← Sol' : 'Sağ →').click());
      else { press(right ? 'ArrowRight' : 'ArrowLeft', { repeat: true }); press(right ? 'ArrowRight' : 'ArrowLeft'); }
    }
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatchObject({ module: 'Flanker', attentionScore: 83, trialCount: 36, color: '#f59e0b' });
    expect(saved[0].averageReactionMs).toBe(300);
    expect(v.host.textContent).toContain('30/36 doğru');
  });

  it('stores no mean reaction time when nothing was right', () => {
    const saved: ModuleSession[] = [];
    const v = draw(<ReadingFlankerModule setMod={() => {}} addSession={(r) => saved.push(r)} />);
    click(v.host, 'Başla');
    for (let trial = 0; trial < 36; trial += 1) {
      env.frames(1);
      press(RIGHT.has(middle(v.host)!) ? 'ArrowLeft' : 'ArrowRight');
    }
    expect(saved[0]).toMatchObject({ attentionScore: 0, averageReactionMs: null });
  });
});

describe('the number recall screen', () => {
  let env: FixedEnv;
  beforeEach(() => { env = fixEnv(12); });
  afterEach(() => { env.restore(); document.body.innerHTML = ''; });

  it('shows each item for 260 ms, takes digits once, undoes the last, and saves after ten rounds', () => {
    const saved: ModuleSession[] = [];
    const v = draw(<AttentionBlinkModule setMod={() => {}} addSession={(r) => saved.push(r)} />);
    click(v.host, 'Başla');
    let totalShown = 0;
    let totalRight = 0;
    for (let round = 0; round < 10; round += 1) {
      const seen: Array<{ i: number; char: string; at: number }> = [];
      // Round 1 is timed at 60 Hz; the others run on coarser frames to keep the test short.
      while (!v.host.querySelector('.lx-blink-recall')) {
        env.frames(1, round === 0 ? 1000 / 60 : 65);
        const el = v.host.querySelector('.lx-blink-item');
        const i = Number(el?.getAttribute('data-lx-item') ?? -1);
        if (el && (seen.length === 0 || seen[seen.length - 1].i !== i)) seen.push({ i, char: el.textContent!, at: env.time() });
      }
      expect(seen.map((s) => s.i)).toEqual(Array.from({ length: 16 }, (_, i) => i));
      // Every item stays 260 ms, within one frame.
      if (round === 0) for (let k = 1; k < seen.length; k += 1) expect(Math.abs(seen[k].at - seen[k - 1].at - 260)).toBeLessThan(17);
      const digits = seen.map((s) => s.char).filter((c) => /\d/.test(c));
      const check = button(v.host, 'Yanıtı Kontrol Et');
      expect(check.disabled).toBe(true);
      // Rounds 0–1 perfect; round 2 with the first two digits swapped; the rest perfect.
      const answer = round === 2 ? [digits[1], digits[0], ...digits.slice(2)] : digits;
      const digit = (d: string) => [...v.host.querySelectorAll<HTMLButtonElement>('.lx-blink-digit')].find((b) => b.textContent === d)!;
      const pick = (d: string) => act(() => digit(d).click());
      pick(answer[0]);
      // Chosen digits cannot be chosen again; a wrong extra choice is taken back from its box.
      expect(digit(answer[0]).disabled).toBe(true);
      const spare = ['2', '3', '4', '5', '6', '7', '8', '9'].find((d) => !answer.includes(d))!;
      pick(spare);
      act(() => (v.host.querySelectorAll<HTMLButtonElement>('.lx-blink-box')[1]).click());
      expect(digit(spare).disabled).toBe(false);
      for (const d of answer.slice(1)) pick(d);
      totalShown += digits.length;
      totalRight += round === 2 ? digits.length - 2 : digits.length;
      click(v.host, 'Yanıtı Kontrol Et');
    }
    expect(saved).toHaveLength(1);
    // Levels: 2 →(2 perfect) 3 →(miss) 2 →(2) 3 →(2) 4 →(2) 5 →(2) 5.
    expect(saved[0]).toMatchObject({ module: 'Dikkat Körlüğü', highestTargetCount: 5, color: '#ec4899',
      attentionScore: Math.round((totalRight / totalShown) * 100) });
    expect(v.host.textContent).toContain(`${totalRight}/${totalShown} hedef doğru sırayla hatırlandı · ulaşılan düzey 5 rakam`);
  });

  it('leaves no frame request and no record when left mid-stream', () => {
    const saved: ModuleSession[] = [];
    const v = draw(<AttentionBlinkModule setMod={() => {}} addSession={(r) => saved.push(r)} />);
    click(v.host, 'Başla');
    env.advance(1000);
    v.unmount();
    expect(env.pending()).toBe(0);
    expect(saved).toHaveLength(0);
  });
});
