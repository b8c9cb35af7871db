import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { ModuleSession } from '../../store';
import { mulberry32 } from './shuffle';
import {
  SPAN_START, focusExpandMakePosition, focusExpandMakeValue, focusExpandNormalizeAnswer, focusExpandSideOrder, focusNextSpread,
  FOCUS_EXPAND_LEVELS, spanAnswer, spanLevel, spanRound, type SpanState,
} from './spanRules';
import { SaccadeTestModule } from './Saccade';
import { VisualSpanModule } from './VisualSpan';
import { button, click, draw, fixEnv, press, type FixedEnv } from './testKit';

describe('visual span rules', () => {
  it('follows the level table and places the directions with the widened horizontal axis', () => {
    expect(spanLevel(1)).toEqual({ distance: 9, ms: 1320, positions: 4 });
    expect(spanLevel(5)).toEqual({ distance: 21, ms: 1000, positions: 8 });
    expect(spanLevel(8)).toEqual({ distance: 30, ms: 760, positions: 8 });
    expect(spanLevel(14).ms).toBe(300);
    const r = spanRound(1, () => 0.9);
    const xy = r.cells.map((c) => [Math.round(c.x * 10) / 10, Math.round(c.y * 10) / 10]);
    expect(xy).toEqual([[50, 41], [50, 59], [37.4, 50], [62.6, 50]]);
    expect(r.same).toBe(true);
    // "A" and "a" are different letters.
    const random = mulberry32(2);
    for (let k = 0; k < 300; k += 1) {
      const round = spanRound(1 + (k % 15), random);
      const letters = new Set(round.cells.map((c) => c.letter));
      expect(letters.size).toBe(round.same ? 1 : 2);
    }
  });

  it('ends on two wrong answers in a row and moves the level by its streak', () => {
    const run = (start: SpanState, answers: boolean[]) => answers.reduce(spanAnswer, start);
    expect(run(SPAN_START, [false, false])).toMatchObject({ ended: true, level: 1, rounds: 2 });
    expect(run(SPAN_START, [false, true, false])).toMatchObject({ ended: false, level: 1 });
    expect(run(SPAN_START, [true, true, true])).toMatchObject({ level: 2, highest: 2, streak: 0, score: 3 });
    expect(run({ ...SPAN_START, level: 15, highest: 15 }, [true, true, true])).toMatchObject({ level: 15, highest: 15 });
    expect(run({ ...SPAN_START, level: 6, highest: 6 }, [false, true, false, false])).toMatchObject({ ended: true, level: 4, highest: 6 });
  });
});

describe('focus expansion rules', () => {
  it('clamps the spread to the level, keeps positions on the stage and balances the sides', () => {
    const easy = FOCUS_EXPAND_LEVELS.easy;
    expect(focusNextSpread(29, true, easy)).toBe(30);
    expect(focusNextSpread(30, true, easy)).toBe(30);
    expect(focusNextSpread(16, false, easy)).toBe(15);
    expect(focusExpandMakePosition(42, -1, 0).x).toBe(8);
    expect(focusExpandMakePosition(42, 1, 6)).toEqual({ x: 92, y: 56 });
    expect(focusExpandMakePosition(20, 1, -6).y).toBe(44);
    const random = mulberry32(5);
    for (let k = 0; k < 50; k += 1) {
      const order = focusExpandSideOrder(15, random);
      const left = order.filter((s) => s === -1).length;
      expect([7, 8]).toContain(left);
      let prev: string | null = null;
      for (let r = 0; r < 15; r += 1) { const v = focusExpandMakeValue(1 + (k % 2), prev, random); expect(v).not.toBe(prev); prev = v; }
    }
    expect(focusExpandNormalizeAnswer(' a ')).toBe('A');
    expect(focusExpandNormalizeAnswer('i-ş')).toBe('İŞ');
  });
});

describe('the saccade screen', () => {
  let env: FixedEnv;
  beforeEach(() => { env = fixEnv(9); });
  afterEach(() => { env.restore(); document.body.innerHTML = ''; });
  const litSide = (host: HTMLElement) => {
    const halves = [...host.querySelectorAll('.lx-saccade-half')];
    const i = halves.findIndex((h) => h.querySelector('[data-lx-lit="true"]'));
    return i < 0 ? null : i === 0 ? 'left' : 'right';
  };

  it('keeps the dot lit after a wrong side, scores a later right press, times out, and saves from the result', () => {
    const saved: ModuleSession[] = [];
    const v = draw(<SaccadeTestModule setMod={() => {}} addSession={(r) => saved.push(r)} />);
    click(v.host, /Hızlı/);
    expect(v.host.textContent).toContain('20 tur · 500ms görünme süresi');
    click(v.host, '▶ Başlat (20 tur)');
    for (let round = 0; round < 20; round += 1) {
      let side = litSide(v.host);
      while (!side) { env.frames(1); side = litSide(v.host); }
      if (round < 4) continue; // rounds 1–4 time out
      if (round === 4) {
        press(side === 'left' ? 'ArrowRight' : 'ArrowLeft');
        expect(litSide(v.host)).toBe(side);
      }
      env.advance(200);
      if (round % 2 === 0) press(side === 'left' ? 'ArrowLeft' : 'ArrowRight');
      else act(() => (v.host.querySelectorAll<HTMLButtonElement>('.lx-saccade-half')[side === 'left' ? 0 : 1]).click());
      expect(litSide(v.host)).toBeNull();
    }
    // Rounds 1–4 run out while the loop waits for the next dot.
    for (let guard = 0; guard < 200 && !v.host.textContent!.includes('Doğruluk'); guard += 1) env.frames(1);
    expect(v.host.textContent).toContain('16/20');
    expect(v.host.textContent).toContain('%80');
    expect(saved).toHaveLength(0);
    click(v.host, '✓ Kaydet');
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatchObject({ module: 'Sakkad Hız Testi', title: 'Sağ-Sol Görsel Tepki — Hızlı', attentionScore: 80, eyeAccuracy: 80,
      correctCount: 16, wrongCount: 5, level: 'hard', color: '#a78bfa', trainingOnly: true });
    expect(Math.abs((saved[0].reactionTime as number) - 200)).toBeLessThanOrEqual(17);
    expect(v.host.textContent).toContain('Zorluk');
  });
});

describe('the visual span screen', () => {
  let env: FixedEnv;
  beforeEach(() => { env = fixEnv(4); });
  afterEach(() => { env.restore(); document.body.innerHTML = ''; });

  it('hides the letters after the level time, ignores repeats, ends on two wrong answers and saves once', () => {
    const saved: ModuleSession[] = [];
    const v = draw(<VisualSpanModule setMod={() => {}} addSession={(r) => saved.push(r)} />);
    click(v.host, 'Başla');
    env.frames(1);
    const letters = () => new Set([...v.host.querySelectorAll('.lx-span-box')].map((b) => b.textContent));
    const first = letters();
    expect(v.host.querySelectorAll('.lx-span-box')).toHaveLength(4);
    env.advance(1300);
    expect(v.host.querySelectorAll('.lx-span-box')).toHaveLength(4);
    env.advance(40);
    expect(v.host.querySelectorAll('.lx-span-box')).toHaveLength(0);
    // The first answer comes after the letters went; it still counts.
    press(first.size === 1 ? 'ArrowLeft' : 'ArrowRight');
    expect(v.host.textContent).toContain('✓ Doğru');
    press('ArrowLeft', { repeat: true });
    env.advance(720);
    // Two more right answers raise the level to 2 (5 letters); then right, wrong, right, wrong, wrong.
    const rest: boolean[] = [true, true, false, true, false, false];
    rest.forEach((right, k) => {
      for (let g = 0; g < 10 && v.host.querySelectorAll('.lx-span-box').length === 0; g += 1) env.frames(1);
      if (k === 2) expect(v.host.querySelectorAll('.lx-span-box')).toHaveLength(5);
      const same = letters().size === 1;
      press(same === right ? 'ArrowLeft' : 'ArrowRight');
      expect(v.host.querySelectorAll('.lx-span-box')).toHaveLength(0);
      // A repeat and a second answer in the same round count for nothing.
      press('ArrowLeft', { repeat: true });
      press('ArrowRight');
      env.advance(720);
    });
    expect(v.host.textContent).toContain('Çalışmayı tamamladın');
    expect(v.host.textContent).toContain('4/7 doğru yanıt');
    click(v.host, 'Kaydet');
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatchObject({ module: 'Görme Genişliği', title: 'Çevresel Görsel Dikkat', attentionScore: 57, correctCount: 4, roundCount: 7,
      maxLevel: 2, currentLevel: 1, color: '#a78bfa' });
    expect(v.host.textContent).toContain('Başla');
    expect(env.pending()).toBe(0);
  });
});
