import { afterEach, describe, expect, it } from 'vitest';
import { getPhraseGroupEntry, installReadingLibrary, resetReadingLibrary } from './library';
import { assemblePhraseGroupBank, findPhraseGroupEntry, phraseRowsToSentences, STARTER_PHRASE_REVIEW } from './phraseBank';

describe('meaning-group rows', () => {
  it('continue a quotation that ends in ! or ? with the following "diye" row', () => {
    expect(phraseRowsToSentences(['Açık denize çıkınca, / ‘Tuz öğüt!’', 'diye buyurdu.', 'Değirmen / döndü.'])).toEqual([
      ['Açık denize çıkınca,', '‘Tuz öğüt!’', 'diye buyurdu.'],
      ['Değirmen', 'döndü.'],
    ]);
  });

  it('let starter entries replace prepared ones of the same title, stamped, at the end of the band', () => {
    const prepared = { '4-5': [{ title: 'Değirmen', items: [['eski']] }, { title: 'Kuyu', items: [['Kuyu', 'derindi.']] }] };
    const bank = assemblePhraseGroupBank(prepared, { '4-5': [{ title: 'Değirmen', rows: ['Değirmen / döndü.'] }], '8': [{ title: 'Yol', rows: ['Yol / uzundu.'] }] });
    expect(bank['4-5']).toEqual([
      { title: 'Kuyu', items: [['Kuyu', 'derindi.']] },
      { title: 'Değirmen', items: [['Değirmen', 'döndü.']], editorialReview: STARTER_PHRASE_REVIEW },
    ]);
    expect(bank['8']!.map((e) => e.title)).toEqual(['Yol']);
    expect(prepared['4-5'][0].items).toEqual([['eski']]);
  });
});

describe('using a prepared entry', () => {
  const entry = { title: 'Kuyu', items: [['Köyün ortasında', 'bir kuyu vardı.'], ['Su', 'çok soğuktu.']] };
  const bank = { '4-5': [entry] };
  afterEach(() => resetReadingLibrary());

  it('needs every sentence in the body, white space collapsed', () => {
    const text = { title: 'Kuyu', lines: ['Köyün  ortasında bir kuyu vardı.', 'Su çok\tsoğuktu. Herkes içti.'] };
    expect(findPhraseGroupEntry(bank, text, '4-5')).toBe(entry);
    expect(findPhraseGroupEntry(bank, text)).toBe(entry);
    expect(findPhraseGroupEntry(bank, { ...text, title: 'Başka' }, '4-5')).toBeNull();
  });

  it('ignores the whole entry once one sentence was revised', () => {
    installReadingLibrary({ dorad: {}, bank });
    const revised = { title: 'Kuyu', gradeKey: '4-5', lines: ['Köyün ortasında bir kuyu vardı.', 'Suyu buz gibiydi.'] };
    expect(getPhraseGroupEntry(revised)).toBeNull();
    expect(getPhraseGroupEntry({ ...revised, lines: ['Köyün ortasında bir kuyu vardı. Su çok soğuktu.'] })).toBe(entry);
  });
});
