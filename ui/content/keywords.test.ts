import { describe, expect, it } from 'vitest';
import { KEYWORD_COMMON_ADJECTIVES, KEYWORD_DISTRACTORS_EVENT, KEYWORD_DISTRACTORS_INFO, KEYWORD_FUNCTION_WORDS } from './keywords';

describe('keyword word lists', () => {
  it.each([
    ['function words', KEYWORD_FUNCTION_WORDS, 76, 'acaba', 'zaten'],
    ['common adjectives', KEYWORD_COMMON_ADJECTIVES, 42, 'açık', 'yüksek'],
    ['event distractors', KEYWORD_DISTRACTORS_EVENT, 61, 'mikroskop', 'algoritma'],
    ['informational distractors', KEYWORD_DISTRACTORS_INFO, 61, 'şemsiye', 'orman'],
  ])('%s: complete, in order, lower-case Turkish without repeats', (_name, list, size, first, last) => {
    expect(list).toHaveLength(size);
    expect([list[0], list[list.length - 1]]).toEqual([first, last]);
    expect(new Set(list).size).toBe(size);
    for (const w of list) expect(w).toBe(w.toLocaleLowerCase('tr-TR'));
  });

  it('keep the two-letter particles and the dotless forms apart', () => {
    expect(KEYWORD_FUNCTION_WORDS).toEqual(expect.arrayContaining(['de', 'da', 'ki', 'mi', 'mı', 'mu', 'mü', 'o']));
  });
});

import { join, resolve } from 'node:path';
import { buildKeywordRounds, extractKeywords, keywordTokens } from './keywords';
import { assembleContent } from '../../tools/content/assemble';

/** A fixed sequence of draws, repeated. */
const draws = (...v: number[]) => { let i = 0; return () => v[i++ % v.length]; };

describe('keyword extraction', () => {
  it('orders content words by frequency, ties by first occurrence, and leaves out the word lists', () => {
    const t = { lines: ['Martı ve balıkçı bir büyük gemi gördü.', 'Balıkçı gemi için ağ ördü; martı, balıkçı ile uçtu. Ve bir gemi daha.'] };
    // balıkçı 3, gemi 3 (balıkçı first), martı 2, then gördü, ağ is too short, ördü, ile, uçtu.
    expect(extractKeywords(t, 5)).toEqual(['balıkçı', 'gemi', 'martı', 'gördü', 'ördü']);
    for (const never of ['ve', 'bir', 'büyük', 'için', 'daha']) expect(keywordTokens(t)).not.toContain(never);
  });

  it.each([
    ['an apostrophe splits a name; each part stays only with 3 letters', "Ankara'ya, İzmir’den Ali'ye", ['ankara', 'izmir', 'den', 'ali', 'ye'].filter((w) => w.length >= 3)],
    ['Turkish capitals lower-case by Turkish rules', 'IŞIK İĞNE', ['ışık', 'iğne']],
    ['a letter outside the alphabet or a digit splits a word; hyphens at the ends go', 'hâlâ 3kedi -yavru- karın-ağrısı', ['kedi', 'yavru', 'karın-ağrısı']],
    ['tokens longer than 18 letters are left out', 'çekoslovakyalılaştıramadıklarımızdan kuş', ['kuş']],
  ])('%s', (_name, line, tokens) => {
    expect(keywordTokens({ lines: [line] })).toEqual(tokens);
  });

  it('an empty or one-word text gives no or one round', () => {
    expect(buildKeywordRounds({ lines: [] })).toEqual([]);
    expect(buildKeywordRounds({ lines: ['   '] })).toEqual([]);
    const [one, ...rest] = buildKeywordRounds({ lines: ['Deniz.'] }, 10, draws(0.3));
    expect(rest).toEqual([]);
    expect(one.target).toBe('deniz');
    expect(one.choices).toHaveLength(3);
    expect(one.choices).toContain('deniz');
  });

  it('builds each round from the target and two fresh distractors, shuffled by the injected draw', () => {
    const t = { lines: ['Kuş uçtu. Kuş kondu. Ağaç sallandı, ağaç eğildi. Rüzgâr esti.'] };
    const a = buildKeywordRounds(t, 3, draws(0.1, 0.7, 0.4, 0.9));
    const b = buildKeywordRounds(t, 3, draws(0.1, 0.7, 0.4, 0.9));
    expect(a).toEqual(b);
    expect(a.map((r) => r.target)).toEqual(['kuş', 'ağaç', 'uçtu']);
    const distractors = a.flatMap((r) => r.choices.filter((c) => c !== r.target));
    expect(new Set(distractors).size).toBe(6);
    expect(buildKeywordRounds(t, 3, draws(0.99, 0.01))).not.toEqual(a);
  });

  it('never offers a distractor that occurs in any shipped text', () => {
    const { dorad, manuel } = assembleContent(join(resolve(__dirname, '..', '..'), 'assets', 'texts'));
    const all = [...Object.values(dorad), ...Object.values(manuel)].flat();
    expect(all.length).toBeGreaterThan(30);
    let rounds = 0;
    let seed = 7;
    const lcg = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
    for (const text of all) {
      const words = new Set(keywordTokens(text));
      const raw = new Set(text.lines.join(' ').toLocaleLowerCase('tr-TR').replace(/[’']/g, ' ').replace(/[^a-zçğıöşü\s-]/g, ' ').split(/\s+/));
      for (const r of buildKeywordRounds(text, 10, lcg)) {
        rounds += 1;
        expect(r.choices).toContain(r.target);
        expect(words.has(r.target)).toBe(true);
        for (const c of r.choices) if (c !== r.target) expect(raw.has(c), `${c} in ${text.title}`).toBe(false);
      }
    }
    expect(rounds).toBeGreaterThanOrEqual(all.length * 10 - 5);
  });
});
