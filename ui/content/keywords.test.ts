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
