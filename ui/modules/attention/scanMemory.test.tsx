import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { ModuleSession } from '../../store';
import {
  LX_SYMBOL_SCAN_ALPHABET, LX_SYMBOL_SCAN_PAGES, lxAppendSymbolScanClick, lxBuildSymbolScanPages, reviewSheet, symbolScanTotals,
  type SymbolMark,
} from './symbolPages';
import { LX_MEMORY_WORDS } from './memoryWords';
import {
  lxMemorySimilarity, lxWordMemoryProgress, memoryStart, prepareMemorySet, reviewMemorySet, freshMemoryPool, MemoryPoolShort,
} from './memoryRules';
import { mulberry32 } from './shuffle';
import { SymbolLineScanModule } from './SymbolScan';
import { WordMemoryModule } from './WordMemory';
import { button, click, draw, fixEnv, type FixedEnv } from './testKit';

const targetsOf = (k: number) => LX_SYMBOL_SCAN_PAGES[k].rows.flatMap((r, ri) => r.flatMap((c, ci) => (c.symbol === LX_SYMBOL_SCAN_PAGES[k].target ? [`${ri + 1}/${ci + 1}`] : [])));

describe('symbol sheets', () => {
  it('reproduce sheet 1 and keep all 30 sheets the same from build to build', () => {
    const p = LX_SYMBOL_SCAN_PAGES[0];
    expect(p.id).toBe('symbol-scan-01');
    expect(p.target).toBe('5');
    expect(p.rows[0].map((c) => c.symbol).join('')).toBe('D8C3U94SHRNAL6');
    expect(targetsOf(0)).toEqual(['3/4', '3/14', '4/9', '4/10', '4/13', '8/7', '10/1', '11/7']);
    const targets = LX_SYMBOL_SCAN_PAGES.map((s) => s.target);
    expect([targets[0], targets[1], targets[2], targets[28], targets[29]]).toEqual(['5', 'G', 'V', '5', 'G']);
    LX_SYMBOL_SCAN_PAGES.forEach((s, k) => {
      expect(s.id).toBe(`symbol-scan-${String(k + 1).padStart(2, '0')}`);
      expect(targetsOf(k)).toHaveLength(8 + (k % 7));
      for (const r of s.rows) for (const c of r) expect(LX_SYMBOL_SCAN_ALPHABET).toContain(c.symbol);
    });
    // A fresh build gives the same sheets; a digest of every symbol guards the draw order.
    expect(lxBuildSymbolScanPages()).toEqual(LX_SYMBOL_SCAN_PAGES);
    let h = 2166136261;
    for (const s of LX_SYMBOL_SCAN_PAGES) for (const r of s.rows) for (const c of r) h = Math.imul(h ^ c.symbol.charCodeAt(0), 16777619) >>> 0;
    expect(h.toString(16)).toBe(SHEET_DIGEST);
  });

  it('flags upward returns against the lowest row marked so far', () => {
    let marks: SymbolMark[] = [];
    marks = lxAppendSymbolScanClick(marks, '11-0', 11, 0);
    expect(marks[0].upward).toBe(false);
    marks = lxAppendSymbolScanClick(marks, '10-3', 10, 3);
    marks = lxAppendSymbolScanClick(marks, '9-3', 9, 3);
    expect(marks.map((m) => m.upward)).toEqual([false, false, true]);
    expect(lxAppendSymbolScanClick(marks, '9-3', 9, 3)).toHaveLength(3);
  });

  it('scores count accuracy without negatives and a perfect run at 100', () => {
    const page = LX_SYMBOL_SCAN_PAGES[0];
    const all = page.rows.flatMap((r, ri) => r.flatMap((c, ci) => (c.symbol === page.target ? [{ key: `${ri}-${ci}`, row: ri, col: ci, upward: false }] : [])));
    const perfect = Array.from({ length: 30 }, (_, i) => reviewSheet(page, i + 1, all, 8));
    expect(symbolScanTotals(perfect)).toMatchObject({ score: 100, exactCountPages: 30, perfectPages: 30 });
    const zero = reviewSheet(page, 1, all, 0);
    const sixteen = reviewSheet(page, 1, all, 16);
    const t = symbolScanTotals([zero, sixteen, ...perfect.slice(2)]);
    // Count accuracy 28/30; recall and precision full: 45 + 20 + 35 · 28/30.
    expect(t.score).toBe(Math.round(45 + 20 + 35 * (28 / 30)));
  });
});

describe('word memory rules', () => {
  it('holds a pool of 469 different words', () => {
    expect(LX_MEMORY_WORDS).toHaveLength(469);
    expect(new Set(LX_MEMORY_WORDS).size).toBe(469);
    expect(LX_MEMORY_WORDS[0]).toBe('aslan');
    expect(LX_MEMORY_WORDS[468]).toBe('düzen');
  });

  it('ranks new words by their likeness to the old ones', () => {
    expect(lxMemorySimilarity('kalem', ['kalen'])).toBe(4 + 4 + 5);
    expect(lxMemorySimilarity('kavun', ['kaplan', 'elma'])).toBe(3 + 4 + 5 + 2);
    expect(lxMemorySimilarity('a', ['uzunkelimeler'])).toBe(0);
    const pool = freshMemoryPool(mulberry32(1));
    const set = prepareMemorySet(pool, 7, mulberry32(2));
    expect(set.shown).toHaveLength(15);
    expect(set.old).toHaveLength(7);
    expect(set.fresh).toHaveLength(8);
    // The five close words are the five most alike of the pool that remained.
    const best = Math.min(...set.fresh.slice(0, 5).map((w) => lxMemorySimilarity(w, set.old)));
    for (const w of pool) expect(lxMemorySimilarity(w, set.old)).toBeLessThanOrEqual(best);
    for (const w of set.fresh) { expect(pool).not.toContain(w); expect(set.shown).not.toContain(w); }
    expect(pool).toHaveLength(469 - 15 - 8);
    expect(() => prepareMemorySet(pool.slice(0, 20), 7, mulberry32(3))).toThrow(MemoryPoolShort);
  });

  it('carries the level over from the last run, whatever shape it has', () => {
    const cases: Array<[unknown, { level: number; streak: number }]> = [
      [[], { level: 7, streak: 0 }],
      [null, { level: 7, streak: 0 }],
      ['x', { level: 7, streak: 0 }],
      [[{ module: 'Kelime Hafızası', memoryLevelEnd: 10, memoryFullStreakEnd: 2 }], { level: 10, streak: 0 }],
      [[{ module: 'Kelime Hafızası', memoryLevelEnd: 7, memoryFullStreakEnd: 2 }, { module: 'Flanker' }], { level: 7, streak: 2 }],
      [[{ module: 'Kelime Hafızası', memoryLevelEnd: '10', memoryFullStreakEnd: 'çok' }], { level: 7, streak: 0 }],
      [[{ module: 'Kelime Hafızası', memoryFullStreakEnd: 9 }], { level: 7, streak: 2 }],
      [[null, 5, { module: 'Kelime Hafızası', memoryLevelEnd: 10 }, { module: 'Kelime Hafızası', memoryLevelEnd: 7, memoryFullStreakEnd: -3 }], { level: 7, streak: 0 }],
    ];
    for (const [sessions, want] of cases) expect(memoryStart(sessions)).toEqual(want);
    expect(lxWordMemoryProgress(7, 2, true)).toEqual({ level: 10, streak: 0 });
    expect(lxWordMemoryProgress(7, 2, false)).toEqual({ level: 7, streak: 0 });
    expect(lxWordMemoryProgress(10, 0, false)).toEqual({ level: 10, streak: 0 });
    const set = prepareMemorySet(freshMemoryPool(mulberry32(4)), 7, mulberry32(5));
    expect(reviewMemorySet(set, 1, new Set())).toMatchObject({ hits: 0, misses: 7, falseAlarms: 0, correctRejections: 8, full: false });
  });
});

describe('the symbol scan screen', () => {
  let env: FixedEnv;
  beforeEach(() => { env = fixEnv(2); });
  afterEach(() => { env.restore(); document.body.innerHTML = ''; });

  it('marks cells once, compares each sheet and saves after 30 sheets', () => {
    const saved: ModuleSession[] = [];
    const v = draw(<SymbolLineScanModule setMod={() => {}} addSession={(r) => saved.push(r)} />);
    click(v.host, 'Başla');
    let actual = 0;
    let clicked = 0;
    for (let sheet = 0; sheet < 30; sheet += 1) {
      expect(v.host.querySelector('.lx-sym-head strong')!.textContent).toBe(`Sayfa ${sheet + 1} / 30`);
      const target = v.host.querySelector('.lx-sym-target strong')!.textContent!;
      const cells = [...v.host.querySelectorAll<HTMLButtonElement>('.lx-sym-cell')];
      expect(cells).toHaveLength(196);
      const hits = cells.filter((c) => c.textContent === target);
      actual += hits.length;
      // Sheet 1: every target marked bottom-up (upward returns), each double-clicked, and one
      // wrong cell; the other sheets only counted.
      if (sheet === 0) {
        for (const c of [...hits].reverse()) { act(() => c.click()); act(() => c.click()); }
        act(() => cells.find((c) => c.textContent !== target)!.click());
        clicked = hits.length;
      }
      expect(button(v.host, 'Sayfayı Bitir ve Karşılaştır').disabled).toBe(true);
      const input = v.host.querySelector('input')!;
      act(() => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, `${hits.length}a`);
        input.dispatchEvent(new Event('input', { bubbles: true }));
      });
      act(() => input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
      expect(v.host.querySelector('.lx-sym-head strong')!.textContent).toContain('Karşılaştırma');
      if (sheet === 0) {
        expect(v.host.querySelectorAll('.lx-sym-wrong')).toHaveLength(1);
        expect(v.host.querySelectorAll('.lx-sym-hit')).toHaveLength(hits.length);
        expect(v.host.querySelectorAll('.lx-sym-upward').length).toBeGreaterThan(0);
        expect(v.host.textContent).toContain('Mor çerçeveli işaretler');
      }
      click(v.host, sheet < 29 ? 'Sonraki Sayfaya Geç' : 'Çalışmayı Bitir');
    }
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatchObject({ module: 'Sembol Satır Tarama', pageCount: 30, exactCountPages: 30, perfectPages: 0,
      correctTargetClicks: clicked, totalTargets: actual, wrongClicks: 1, upwardReturnDefinition: 'highest_reached_row_minus_2_or_more', color: '#38bdf8' });
    expect(saved[0].upwardReturnCount as number).toBeGreaterThan(0);
    expect(saved[0].attentionScore).toBe(Math.round(((clicked / actual) * 0.45 + (clicked / (clicked + 1)) * 0.2 + 0.35) * 100));
    expect(v.host.textContent).toContain(`30/30 sayfada yazılan sayı tam doğru · ${clicked}/${actual} hedef tıklandı · 1 yanlış sembol`);
    // Thirty full sheets and their reviews are drawn: a few seconds on a busy machine.
  }, 30000);
});

describe('the word memory screen', () => {
  let env: FixedEnv;
  beforeEach(() => { env = fixEnv(10); });
  afterEach(() => { env.restore(); document.body.innerHTML = ''; });

  it('starts at the stored level, shows each word 850 ms from its frame, raises the level after one full set and saves', () => {
    const saved: ModuleSession[] = [];
    const previous = [{ id: 1, module: 'Kelime Hafızası', memoryLevelEnd: 7, memoryFullStreakEnd: 2 }];
    const v = draw(<WordMemoryModule setMod={() => {}} addSession={(r) => saved.push(r)} sessions={previous as never} />);
    click(v.host, 'Başla');
    const everShown = new Set<string>();
    for (let set = 0; set < 10; set += 1) {
      const seen: Array<{ w: string; at: number }> = [];
      let blankAt = 0;
      // The first set is timed at 60 Hz; the others run on coarser frames to keep the test short
      // (every unit is still longer than a frame, so none is skipped).
      while (!v.host.querySelector('.lx-mem-choose')) {
        env.frames(1, set === 0 ? 1000 / 60 : 75);
        const w = v.host.querySelector('.lx-mem-word')?.textContent ?? '';
        const last = seen[seen.length - 1];
        if (w && (!last || last.w !== w)) seen.push({ w, at: env.time() });
        if (!w && seen.length === 1 && !blankAt) blankAt = env.time();
      }
      expect(seen).toHaveLength(15);
      if (set === 0) {
        expect(Math.abs(blankAt - seen[0].at - 850)).toBeLessThan(17);
        for (let k = 1; k < 15; k += 1) expect(Math.abs(seen[k].at - seen[k - 1].at - 1000)).toBeLessThan(17);
      }
      for (const s of seen) { expect(everShown.has(s.w)).toBe(false); everShown.add(s.w); }
      const shown = new Set(seen.map((s) => s.w));
      const items = [...v.host.querySelectorAll('.lx-mem-item')];
      expect(items).toHaveLength(15);
      const olds = items.filter((li) => shown.has(li.querySelector('.lx-mem-choice')!.textContent!));
      expect(olds).toHaveLength(set === 0 ? 7 : 10);
      // No new word of the list was shown earlier in the run.
      for (const li of items) {
        const w = li.querySelector('.lx-mem-choice')!.textContent!;
        if (!shown.has(w)) expect(everShown.has(w)).toBe(false);
      }
      // Every old word marked (toggled twice on the first), nothing else.
      for (const li of olds) act(() => li.querySelector('button')!.click());
      act(() => olds[0].querySelector('button')!.click());
      act(() => olds[0].querySelector('button')!.click());
      click(v.host, 'Seçimlerimi Kontrol Et');
      expect(v.host.textContent).toContain(set === 0 ? '3 tam başarı! Sonraki set 10 birim.' : 'Tam başarı!');
      click(v.host, set < 9 ? 'Sonraki Set' : 'Çalışmayı Bitir');
    }
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatchObject({ module: 'Kelime Hafızası', attentionScore: 100, memoryScore: 100, setCount: 10, shownWordsPerSet: 15,
      totalOldWords: 97, recognizedOldWords: 97, falseAlarms: 0, correctRejections: 53, fullSuccessSets: 10, memoryLevelStart: 7,
      memoryLevelEnd: 10, memoryFullStreakEnd: 0, wordDisplayMs: 850, wordGapMs: 150, uniqueWordCount: 150 + 53, color: '#c4a7ec' });
    expect(v.host.textContent).toContain('97/97 gösterilen kelime tanındı · 0 yanlış işaretleme · ulaşılan düzey 10 birim');
  }, 30000);

  it('leaves no frame request and no record when left during the words', () => {
    const saved: ModuleSession[] = [];
    const v = draw(<WordMemoryModule setMod={() => {}} addSession={(r) => saved.push(r)} sessions={'bozuk' as never} />);
    click(v.host, 'Başla');
    env.advance(3000);
    v.unmount();
    expect(env.pending()).toBe(0);
    expect(saved).toHaveLength(0);
  });
});

const SHEET_DIGEST = 'd9a10196';
