import { afterAll, describe, expect, it } from 'vitest';
import { assembleContent } from '../../tools/content/assemble';
import { blindSheet, formatScore, parseIdList, scoreAnswers, textsById } from '../../tools/content/blind';
import { removeTrees, tenQuestions, writeTree } from './fixtures';

afterAll(removeTrees);

// Question 1 is the only one not tied to the text (general knowledge).
const questions = tenQuestions('Soru').map((q, k) => (k === 0 ? { ...q, evidence: undefined } : q));
const root = () => writeTree({
  main: {
    '4-5': [{ file: 'a.txt', title: 'Kırmızı Uçurtma', header: { id: 'lx-a' }, lines: ['GİZLİGÖVDE uçurtmayı yaptı.'], questions }],
  },
});

describe('the blind gate', () => {
  it('gives the reader titles and questions but never the body', () => {
    const texts = textsById(assembleContent(root()));
    const sheet = blindSheet(parseIdList('# ids\nlx-a   # the kite\n\n').map((id) => texts.get(id)!));
    expect(sheet).toContain('## lx-a — Kırmızı Uçurtma');
    expect(sheet).toContain('1. Soru 1?\n   A) doğru 1\n   B) yanlış A1');
    expect(sheet).toContain('8. (D/Y) Soru 8.');
    expect(sheet).not.toContain('GİZLİGÖVDE');
  });

  it('scores text-specific choice and true/false apart from general questions and lists what was given away', () => {
    const texts = textsById(assembleContent(root()));
    // Keys: mc all A; tf 8 yanlış, 9 doğru, 10 yanlış.
    const result = scoreAnswers('lx-a: A A B B B B B Y y D\nlx-yok: A\nlx-a: A A\n', texts);
    const [b] = result.bands;
    expect(b.band).toBe('4-5');
    expect(b.general).toEqual({ right: 1, total: 1 });
    expect(b.mcSpecific).toEqual({ right: 1, total: 6 });
    expect(b.tfSpecific).toEqual({ right: 1, total: 3 });
    expect(b.givenAway.map((g) => g.question)).toEqual([2, 8]);
    expect(result.problems).toEqual(['line 2: no text with id lx-yok', 'line 3: 2 answers for the 10 questions of lx-a']);
    const report = formatScore(result);
    expect(report).toContain('text-specific multiple choice 1/6 = 16.7 % (at most 40 %: met), true/false 1/3 = 33.3 %');
    expect(report).toContain('lx-a «Kırmızı Uçurtma» 2: Soru 2?');
  });
});
