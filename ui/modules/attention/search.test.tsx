import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { ModuleSession } from '../../store';
import { LX_SEARCH_GROUPS } from './searchWords';
import {
  FamilyDeck, buildDualStream, dualMemory, dualScore, magnifierOrder, magnifierRound, magnifierScore,
} from './searchRules';
import { mulberry32 } from './shuffle';
import { ReadingMagnifierModule } from './Magnifier';
import { ReadingDualTaskModule } from './DualTask';
import { button, click, draw, fixEnv, press, type FixedEnv } from './testKit';

describe('the look-alike bank', () => {
  it('holds 38 families of eight lower-case words', () => {
    expect(LX_SEARCH_GROUPS).toHaveLength(38);
    for (const f of LX_SEARCH_GROUPS) {
      expect(f).toHaveLength(8);
      for (const w of f) expect(w).toBe(w.toLocaleLowerCase('tr-TR'));
    }
    expect(LX_SEARCH_GROUPS[37]).toEqual(['saat', 'sanat', 'kanat', 'saatçi', 'saati', 'seyahat', 'rahat', 'vaat']);
  });
});

describe('word search rounds', () => {
  it('offer every look-alike, 4/5/6 unrelated words by round, no word twice, and a 24-family order', () => {
    const random = mulberry32(3);
    for (let seed = 0; seed < 8; seed += 1) {
      const order = magnifierOrder(random);
      expect(order).toHaveLength(24);
      expect(new Set(order).size).toBe(24);
      order.forEach((fam, round) => {
        const r = magnifierRound(fam, round, random);
        const family = LX_SEARCH_GROUPS[fam];
        expect(r.cells).toBe(12 + Math.floor(round / 8));
        expect(r.words).toHaveLength(r.cells);
        expect(new Set(r.words).size).toBe(r.cells);
        expect(r.words).toContain(family[0]);
        for (const w of family.slice(1)) expect(r.words).toContain(w);
        expect(r.words.filter((w) => !family.includes(w))).toHaveLength(4 + Math.floor(round / 8));
      });
    }
  });

  it('scores correct rounds against all clicks', () => {
    expect(magnifierScore(24, 10)).toBe(71);
    expect(magnifierScore(24, 0)).toBe(100);
    expect(magnifierScore(0, 0)).toBe(0);
  });
});

describe('dual-task streams', () => {
  it('hold exactly 9 targets per half and each look-alike six times, over many seeds', () => {
    const random = mulberry32(99);
    const deck = new FamilyDeck();
    const seen = new Set<number>();
    for (let n = 0; n < 100; n += 1) {
      const fam = deck.next(random);
      if (n < 38) seen.add(fam);
      const s = buildDualStream(fam, random);
      const family = LX_SEARCH_GROUPS[fam].map((w) => w.toLocaleUpperCase('tr-TR'));
      expect(s.target).toBe(family[0]);
      expect(s.words).toHaveLength(60);
      expect(s.words.slice(0, 30).filter((w) => w === s.target)).toHaveLength(9);
      expect(s.words.slice(30).filter((w) => w === s.target)).toHaveLength(9);
      for (const look of family.slice(1)) expect(s.words.filter((w) => w === look)).toHaveLength(6);
      for (const ms of s.ms) expect([350, 420, 480, 540, 600, 660, 720, 800]).toContain(ms);
      expect(s.first).not.toBe(s.middle);
      for (const v of [s.first, s.middle]) expect(v >= 10 && v <= 99 && Number.isInteger(v)).toBe(true);
    }
    // The deck uses every family once before it repeats one.
    expect(seen.size).toBe(38);
    // Capitals by Turkish rules: i becomes İ.
    expect(buildDualStream(1, random).target).toBe('KİTAP');
  });

  it('scores tracking and memory apart and never below zero', () => {
    expect(dualScore(18, 0, 0)).toBe(70);
    expect(dualScore(3, 10, 2)).toBe(30);
    expect(dualScore(18, 0, 2)).toBe(100);
    expect(dualMemory(['42', '17'], { first: 42, middle: 71 })).toBe(1);
    expect(dualMemory(['17', '42'], { first: 42, middle: 17 })).toBe(0);
  });
});

describe('the word search screen', () => {
  let env: FixedEnv;
  beforeEach(() => { env = fixEnv(5); });
  afterEach(() => { env.restore(); document.body.innerHTML = ''; sessionStorage.clear(); });

  it('counts wrong clicks, moves on at the target, saves once after 24 rounds and raises the step flag', () => {
    sessionStorage.setItem('smart_daily_locked', '1');
    const saved: ModuleSession[] = [];
    const v = draw(<ReadingMagnifierModule setMod={() => {}} addSession={(r) => saved.push(r)} />);
    click(v.host, 'Başla');
    for (let round = 0; round < 24; round += 1) {
      const target = v.host.querySelector('.lx-mag-target strong')!.textContent!;
      expect(v.host.textContent).toContain(`Tur ${round + 1}/24 · Farklı hedef`);
      if (round < 10) {
        const wrong = [...v.host.querySelectorAll<HTMLButtonElement>('.lx-mag-word')].find((b) => b.textContent !== target)!;
        act(() => wrong.click());
      }
      env.advance(500);
      const hit = [...v.host.querySelectorAll<HTMLButtonElement>('.lx-mag-word')].find((b) => b.textContent === target)!;
      act(() => { hit.click(); });
    }
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatchObject({ module: 'Büyüteç', attentionScore: 71, accuracy: 71, trialCount: 24, color: '#22d3ee', wpm: 0, comp: null, trainingOnly: true });
    expect(saved[0].averageReactionMs).toBeGreaterThanOrEqual(500);
    expect(sessionStorage.getItem('smart_daily_step_done')).toBe('1');
    expect(v.host.textContent).toContain('24/24 hedef · 10 yanlış dokunma');
    expect(v.host.textContent).toContain('Sonucunu incele.');
  });
});

describe('the dual-task screen', () => {
  let env: FixedEnv;
  beforeEach(() => { env = fixEnv(8); });
  afterEach(() => { env.restore(); document.body.innerHTML = ''; sessionStorage.clear(); });

  function streamWord(host: HTMLElement): string { return host.querySelector('.lx-dual-stream')?.textContent ?? ''; }

  it('runs the stream on frames, pauses 4 s in the middle, ignores repeats and second presses, and saves the record', () => {
    const saved: ModuleSession[] = [];
    const v = draw(<ReadingDualTaskModule setMod={() => {}} addSession={(r) => saved.push(r)} />);
    click(v.host, 'İlk Sayıyı Göster');
    const first = v.host.querySelector('.lx-dual-number')!.textContent!;
    click(v.host, 'Aklımda · Hedef Kelimeyi Göster');
    const target = v.host.querySelector('.lx-dual-word')!.textContent!;
    // The start button reads its normalised label.
    click(v.host, 'Başla');
    let middle = '';
    let hits = 0;
    let falseAlarms = 0;
    let shown = 0;
    let last = -1;
    for (let guard = 0; guard < 5000 && !v.host.querySelector('#lx-dual-a'); guard += 1) {
      if (v.host.querySelector('.lx-dual-number')) {
        middle = v.host.querySelector('.lx-dual-number')!.textContent!;
        expect(v.host.textContent).toContain('03 / ORTADAKİ SAYIYI HATIRLA');
        expect(shown).toBe(30);
        env.advance(3900);
        expect(v.host.querySelector('.lx-dual-number')).not.toBeNull();
        env.advance(200);
        continue;
      }
      const item = Number(v.host.querySelector('.lx-dual-stream')?.getAttribute('data-lx-item') ?? -1);
      if (item !== last && item >= 0) {
        shown += 1;
        last = item;
        const word = streamWord(v.host);
        // Targets are answered twice (the second press is ignored); every fifth other word is a false alarm.
        if (word === target) { press(' '); press(' '); hits += 1; } else if (item % 5 === 0) { press(' ', { repeat: false }); press(' ', { repeat: true }); falseAlarms += 1; }
      }
      // Frames of 50 ms: every word (350 ms or more) is still seen several times.
      env.frames(1, 50);
    }
    expect(shown).toBe(60);
    const [a, b] = [...v.host.querySelectorAll('input')];
    const save = button(v.host, 'Kaydet ve devam et');
    expect(save.disabled).toBe(true);
    const type = (el: HTMLInputElement, text: string) => act(() => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      setter.call(el, text);
      el.dispatchEvent(new Event('input', { bubbles: true }));
    });
    type(a, `${first}x9`);
    expect(a.value).toBe(first);
    type(b, middle === '10' ? '11' : '10');
    act(() => { b.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })); });
    expect(saved).toHaveLength(1);
    const r = saved[0];
    expect(r).toMatchObject({ module: 'Çift Görev', hits: 18, falseAlarms, targetCount: 18, presentedCount: 60, memoryItemCount: 2, memoryScore: 50,
      midStreamMemoryUpdate: true, variablePresentation: true, distractorVariety: 7, color: '#c4a7ec' });
    expect(hits).toBe(18);
    expect(r.attentionScore).toBe(Math.round(Math.max(0, 18 - falseAlarms) / 18 * 70 + 15));
    expect(r.presentationMinMs).toBeGreaterThanOrEqual(350);
    expect(r.presentationMaxMs).toBeLessThanOrEqual(800);
    expect(v.host.textContent).toContain('Birleşik çalışma puanı');
    expect(v.host.textContent).toContain('18/18 hedef');
  });

  it('leaves no frame request and no record when left mid-stream', () => {
    const saved: ModuleSession[] = [];
    const v = draw(<ReadingDualTaskModule setMod={() => {}} addSession={(r) => saved.push(r)} />);
    click(v.host, 'İlk Sayıyı Göster');
    click(v.host, 'Aklımda · Hedef Kelimeyi Göster');
    click(v.host, 'Başla');
    env.advance(2000);
    expect(env.pending()).toBe(1);
    v.unmount();
    expect(env.pending()).toBe(0);
    env.advance(60000);
    expect(saved).toHaveLength(0);
  });
});
