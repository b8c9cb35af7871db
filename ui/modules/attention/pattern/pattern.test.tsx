import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { ModuleSession } from '../../../store';
import { mulberry32 } from '../shuffle';
import { draw, fixEnv, press, type FixedEnv } from '../testKit';
import { pictureLoader, resetPictureLoads } from '../pictures';
import { LX_PATTERN_QUESTIONS } from './patternBank';
import { PatternPieceModule, PATTERN_LOAD_ERROR } from './PatternPiece';
import { buildPatternRounds, patternScore } from './patternRules';

describe('pattern rounds', () => {
  it('puts the right piece 19/19/19/18 times in the four places, over many seeds, with every round whole', () => {
    for (let seed = 1; seed <= 40; seed += 1) {
      const rounds = buildPatternRounds(LX_PATTERN_QUESTIONS, mulberry32(seed));
      const places = [0, 0, 0, 0];
      for (const r of rounds) {
        places[r.rightIndex] += 1;
        expect(r.options[r.rightIndex].key).toBe(r.question.correctAnswer);
        expect(r.options.map((o) => o.key).sort().join('')).toBe('ABCD');
      }
      expect(places).toEqual([19, 19, 19, 18]);
      expect(new Set(rounds.map((r) => r.question.id)).size).toBe(75);
    }
    const a = buildPatternRounds(LX_PATTERN_QUESTIONS, mulberry32(1)).map((r) => r.question.id);
    const b = buildPatternRounds(LX_PATTERN_QUESTIONS, mulberry32(2)).map((r) => r.question.id);
    expect(a).not.toEqual(b);
  });

  it('scores the share of rounds without a wrong choice', () => {
    expect([0, 75, 15].map((m) => patternScore(m))).toEqual([100, 0, 80]);
  });

  it('holds the bank in its order with the two known rows', () => {
    expect(LX_PATTERN_QUESTIONS).toHaveLength(75);
    expect(LX_PATTERN_QUESTIONS[0]).toMatchObject({ id: 'pattern_01_flowers', name: 'Kır Çiçekleri', target: { x: 420, y: 160, size: 160 }, correctAnswer: 'A',
      options: [{ key: 'A', x: 420, y: 160 }, { key: 'B', x: 395, y: 174 }, { key: 'C', x: 447, y: 142 }, { key: 'D', x: 429, y: 192 }], image: './lx-assets/patterns/pattern_01_flowers.webp' });
    expect(LX_PATTERN_QUESTIONS[1]).toMatchObject({ id: 'pattern_02_seaside', name: 'Deniz Kıyısı', target: { x: 56, y: 160 }, correctAnswer: 'D',
      options: [{ key: 'A', x: 56, y: 174 }, { key: 'B', x: 83, y: 142 }, { key: 'C', x: 65, y: 192 }, { key: 'D', x: 56, y: 160 }] });
    expect(LX_PATTERN_QUESTIONS[33].name).toBe('Mavi Porselen');
    expect(LX_PATTERN_QUESTIONS[73]).toMatchObject({ id: 'pattern_74_topografya', name: 'Topografya' });
  });
});

describe('PatternPieceModule', () => {
  let env: FixedEnv;
  const load = pictureLoader.load;
  let pending: Array<{ src: string; resolve: () => void; reject: (e: Error) => void }>;
  beforeEach(() => {
    env = fixEnv(5);
    resetPictureLoads();
    pending = [];
    pictureLoader.load = (src) => new Promise<void>((resolve, reject) => { pending.push({ src, resolve, reject }); });
  });
  afterEach(() => { pictureLoader.load = load; env.restore(); document.body.innerHTML = ''; });
  const settle = async (fail = false) => { await act(async () => { for (const p of pending.splice(0)) (fail ? p.reject(new Error('x')) : p.resolve()); }); };
  const pieces = (host: HTMLElement) => [...host.querySelectorAll<HTMLButtonElement>('.lx-pattern-piece')];
  const stage = (host: HTMLElement) => host.querySelector<HTMLElement>('.lx-pattern-stage')!;
  const rightIndex = (host: HTMLElement) => {
    const name = host.querySelector('.lx-pattern-board')!.getAttribute('aria-label')!.replace(/ deseni$/, '');
    const q = LX_PATTERN_QUESTIONS.find((x) => x.name === name && host.querySelector(`image[href="${x.image}"]`))!;
    return pieces(host).findIndex((b) => b.querySelector('svg')!.getAttribute('viewBox') === `${q.target.x} ${q.target.y} 160 160`);
  };

  it('waits for the picture, counts a round with two wrong choices once, takes keys by display place and saves once at the end', async () => {
    const saved: ModuleSession[] = [];
    const d = draw(<PatternPieceModule addSession={(r) => saved.push(r)} />);
    const round = () => Number(d.host.querySelector('.lx-pattern')!.getAttribute('data-lx-round'));
    // A key before the picture is ready does nothing.
    press(String(rightIndex(d.host) + 1), {}, stage(d.host));
    expect(stage(d.host).dataset.lxReady).toBe('false');
    await settle();
    expect(round()).toBe(1);
    expect(document.activeElement).toBe(stage(d.host));
    for (let n = 1; n <= 75; n += 1) {
      const right = rightIndex(d.host);
      expect(right).toBeGreaterThanOrEqual(0);
      if (n <= 15) {
        const wrong = [0, 1, 2, 3].filter((i) => i !== right);
        press(String(wrong[0] + 1), {}, stage(d.host));
        expect(pieces(d.host)[wrong[0]].dataset.lxMark).toBe('wrong');
        env.advance(700);
        expect(pieces(d.host)[wrong[0]].dataset.lxMark).toBeUndefined();
        if (n === 1) {
          act(() => pieces(d.host)[wrong[1]].click());
          press(String(right + 1), { ctrlKey: true }, stage(d.host));
          press(String(right + 1), { repeat: true }, stage(d.host));
          expect(d.host.querySelector('.lx-pattern-hole')).not.toBeNull();
        }
      }
      if (n % 2) press(String(right + 1), {}, stage(d.host));
      else act(() => pieces(d.host)[right].click());
      expect(d.host.querySelector('.lx-pattern-hole')).toBeNull();
      expect(pieces(d.host).every((b) => b.disabled)).toBe(true);
      if (n < 75) {
        env.advance(850);
        await settle();
        expect(round()).toBe(n + 1);
      }
    }
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatchObject({ module: 'Deseni Tamamla', wpm: 0, comp: null, trainingOnly: true, completed: true, attentionScore: 80 });
    // The solved board stays; nothing more is saved.
    env.advance(2000);
    expect(saved).toHaveLength(1);
    expect(round()).toBe(75);
    d.unmount();
    expect(env.pending()).toBe(0);
  });

  it('replaces the stage with the alert when the picture cannot load, and leaving mid-run leaves no timer', async () => {
    const d = draw(<PatternPieceModule addSession={() => { throw new Error('no save'); }} />);
    await settle(true);
    expect(d.host.querySelector('[role="alert"]')?.textContent).toBe(PATTERN_LOAD_ERROR);
    expect(d.host.querySelector('.lx-pattern-stage')).toBeNull();
    d.unmount();
    const e = draw(<PatternPieceModule addSession={() => { throw new Error('no save'); }} />);
    await settle();
    const right = rightIndex(e.host);
    press(String(((right + 1) % 4) + 1), {}, stage(e.host));
    e.unmount();
    expect(env.pending()).toBe(0);
  });
});
